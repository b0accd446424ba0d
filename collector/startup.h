// What the collector sets up before its procedure runs: the clipboard key
// aliases, the file layer's wait hook, the Russian month names and the
// display pictures of its window.
#pragma once

#include <cstdio>

#include "platform/runtime/dialogs.h"

namespace kest::collector {

void PrepareCollector();

// With no display nobody can answer a message box: the message goes to
// `log` as a line (without "Нажмите OK ...", a question with the answer
// taken) and is answered with its default button (OK when it names none),
// so an unattended run ends instead of waiting for ever.
long AnswerUnattended(const runtime::MessageArgs& message, std::FILE* log);

}  // namespace kest::collector
