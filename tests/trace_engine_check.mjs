// Loads a trace with DevTools' own trace engine, as the Performance panel
// does, and checks that it says nothing of it and that every request's arrow
// binds to its call and its job, that it keeps every lane and instant, and
// that it draws the levels.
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
// A lane with no span is one that readers of spans alone (speedscope) drop;
// the levels' entries are not the lane's own.
const marked = new Set(events.filter(e => e.ph === 'I' && e.name !== 'TimeStamp').map(e => e.tid));
const spanless = [...marked].filter(tid => !events.some(e => e.tid === tid && e.ph === 'X'));
if (spanless.length > 0) throw new Error(`${traceFile}: the lanes ${spanless.join(', ')} hold no span`);
const isInstant = e => e.ph === 'I' && e.s !== 'g' && e.name !== 'TimeStamp';
const instants = events.filter(isInstant).length;
let instantsKept = 0;
for (const thread of kept.values()) {
  instantsKept += thread.entries.filter(isInstant).length;
}
if (instantsKept !== instants) {
  throw new Error(`${traceFile}: ${instants} instants on lanes, the engine kept ${instantsKept}`);
}
// Each level is a track of the group "levels" whose entries follow one
// another from the level's first sample to the run's end, each at the value
// the level's last sample of its first instant gave, and the next at
// another.
const runSpan = events.find(e => e.ph === 'X' && e.cat === 'run');
const groups = parsed.data.ExtensionTraceData.extensionTrackData;
const levels = groups.find(group => group.name === 'levels');
const levelNames = [...new Set(events.filter(e => e.ph === 'C').map(e => e.name))];
let entries = 0;
for (const level of levelNames) {
  const samples = events.filter(e => e.ph === 'C' && e.name === level);
  const track = levels?.entriesByTrack[level] ?? [];
  const fault = words => { throw new Error(`${traceFile}: the ${level} track: ${words}`); };
  if (track.length === 0) fault('the engine drew no entry');
  let at = samples[0].ts;
  let before = null;
  for (const entry of track) {
    if (entry.ts !== at) fault(`an entry starts at ${entry.ts}, the one before ended at ${at}`);
    const value = Object.values(samples.filter(s => s.ts <= entry.ts).at(-1).args)[0];
    if (!entry.name.startsWith(`${value} `)) fault(`"${entry.name}" at ${entry.ts}, the level ${value}`);
    if (entry.name === before) fault(`two entries "${before}" one after the other at ${entry.ts}`);
    before = entry.name;
    at = entry.ts + entry.dur;
  }
  if (at !== runSpan.dur) fault(`the entries end at ${at}, the run at ${runSpan.dur}`);
  entries += track.length;
}
console.log(`${traceFile}: DevTools' trace engine binds all ${requests} arrows and keeps all ` +
            `${lanes.size} lanes, ${instants} instants and the ${levelNames.length} levels ` +
            `(${entries} entries), without a word`);
