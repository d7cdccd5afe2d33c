// The console's own texts, in one place: its usage, greeting, prompt, help,
// status lines and refusals. Everything else it shows is the service's own.
#pragma once

namespace console_texts {

extern const char kUsage[];
extern const char kUsageEnd[];     // after the commands, in the usage
extern const char kBadOption[];    // %s: the option
extern const char kTakesAmount[];  // what --paper and --ink take
extern const char kGreeting[];
extern const char kPrompt[];
// The help: its head, a line or more for each command, then the
// administrator's commands.
extern const char kHelpHead[];
extern const char kHelpPrint[];
extern const char kHelpStop[];
extern const char kHelpCancel[];
extern const char kHelpStatus[];
extern const char kHelpHelp[];
extern const char kHelpAdmin[];
extern const char kPrintUsage[];
extern const char kEmptyId[];
extern const char kLineTooLong[];  // %d: the longest line, in bytes
extern const char kLineHasNul[];
extern const char kRechargeProgress[];  // %d %d sheets, %d %d ink units, %d seconds left
extern const char kLevels[];            // %f sheets, %f ink units
extern const char kQueueEmpty[];
extern const char kQueueHeader[];  // %d jobs
extern const char kQueueEntry[];   // %d place, %s user, %s file
extern const char kJobProgress[];  // %s file, %lld pages, %lld the page it is on
extern const char kWaiting[];      // on standard error

}  // namespace console_texts
