// Loads a trace with DevTools' own trace engine, as the Performance panel
// does, and checks that it says nothing of it and that every request's arrow
// binds to its call and its job.
// Usage: node trace_engine_check.mjs <trace engine folder> <trace.json>
import fs from 'node:fs';
import path from 'node:path';
import {pathToFileURL} from 'node:url';

const [engineFolder, traceFile] = process.argv.slice(2);
const Trace = await import(pathToFileURL(path.join(engineFolder, 'models/trace/trace.js')).href);

const trace = JSON.parse(fs.readFileSync(traceFile, 'utf8'));
const events = trace.traceEvents;
// Whatever the engine says of the trace while it reads it is a fault of the
// trace's.
const said = [];
for (const level of ['warn', 'error']) {
  console[level] = (...words) => said.push(`${level}: ${words.join(' ')}`);
}
const model = Trace.TraceModel.Model.createWithAllHandlers();
await model.parse(events);
if (said.length > 0) throw new Error(`${traceFile}: the engine said:\n${said.join('\n')}`);
const parsed = model.parsedTrace();
if (!parsed) throw new Error(`${traceFile}: the engine made nothing of it`);

const requests = events.filter(e => e.ph === 's').length;
const flows = parsed.data.Flows.flows;
// A bound arrow holds the call it leaves and the job it reaches.
const bound = flows.filter(flow => flow.some(e => e.name === 'Print') && flow.some(e => e.name === 'job'));
if (bound.length !== requests) {
  throw new Error(`${traceFile}: ${requests} requests, ${bound.length} arrows bound to a call and a job`);
}
// Every lane of the trace is a thread the engine keeps, with every instant
// on it: a lane it dropped is a print thread a user of the panel never sees.
const lanes = new Set(events.filter(e => e.ph !== 'M' && e.ph !== 'C').map(e => e.tid));
const kept = new Map();
for (const [, process] of parsed.data.Renderer.processes) {
  for (const [tid, thread] of process.threads) kept.set(tid, thread);
}
const dropped = [...lanes].filter(tid => !kept.has(tid));
if (dropped.length > 0) throw new Error(`${traceFile}: the engine dropped the lanes ${dropped.join(', ')}`);
const instants = events.filter(e => e.ph === 'I' && e.s !== 'g').length;
let instantsKept = 0;
for (const thread of kept.values()) {
  instantsKept += thread.entries.filter(e => e.ph === 'I' && e.s !== 'g').length;
}
if (instantsKept !== instants) {
  throw new Error(`${traceFile}: ${instants} instants on lanes, the engine kept ${instantsKept}`);
}
console.log(`${traceFile}: DevTools' trace engine binds all ${requests} arrows and keeps all ` +
            `${lanes.size} lanes and ${instants} instants, without a word`);
