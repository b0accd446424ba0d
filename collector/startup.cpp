#include "collector/startup.h"

#include <cstring>
#include <string>

#include "platform/datetime/format.h"
#include "platform/files/files.h"
#include "platform/runtime/keys.h"
#include "platform/runtime/picture.h"
#include "platform/runtime/thread.h"

namespace kest::collector {

void PrepareCollector() {
  runtime::InstallClipboardKeyAliases();
  // The file layer's waits (a busy file, a poll's transaction) give the
  // program lock away, so the window keeps being drawn meanwhile.
  files::SetWaitHook(runtime::BeginWait, runtime::EndWait);

  datetime::LocaleTexts locale = datetime::CurrentLocaleTexts();
  locale.month_short = {"Янв", "Фев", "Мар", "Апр", "Май", "Июн",
                        "Июл", "Авг", "Сен", "Окт", "Ноя", "Дек"};
  locale.month_of = {"января", "февраля", "марта",    "апреля",  "мая",    "июня",
                     "июля",   "августа", "сентября", "октября", "ноября", "декабря"};
  datetime::SetLocaleTexts(locale);

  runtime::PictureCodec codec;
  codec.format = [](std::string_view picture, std::string_view value) {
    const auto shown = datetime::Format(datetime::Value(value), picture);
    return shown ? *shown : std::string(value);
  };
  codec.deformat = [](std::string_view picture, std::string_view text, std::string& value) {
    const auto read = datetime::Deformat(text, picture);
    if (!read) return false;
    value = read->is_text ? read->text : read->AsText();
    return true;
  };
  runtime::SetPictureCodec(codec);
}

namespace {

// A message as a line of the log: nothing of a button to press, and a
// question with the answer taken.
std::string AsLine(const runtime::MessageArgs& message, long answer) {
  std::string text = message.text;
  for (const char* press : {" Нажмите OK для завершения программы.", " Нажмите OK для возврата."}) {
    for (std::size_t at; (at = text.find(press)) != std::string::npos;) text.erase(at, std::strlen(press));
  }
  if (message.icon == runtime::icon::Question) {
    text += answer == runtime::button::Yes  ? " -> Да"
            : answer == runtime::button::No ? " -> Нет"
                                            : " -> " + std::to_string(answer);
  }
  return text;
}

}  // namespace

long AnswerUnattended(const runtime::MessageArgs& message, std::FILE* log) {
  const long answer = message.defaultButton != 0 ? message.defaultButton : runtime::button::Ok;
  if (log != nullptr) {
    std::fprintf(log, "dranvel: %s: %s\n", message.caption.c_str(), AsLine(message, answer).c_str());
    std::fflush(log);
  }
  return answer;
}

}  // namespace kest::collector
