#include "collector/startup.h"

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

long AnswerUnattended(const runtime::MessageArgs& message, std::FILE* log) {
  if (log != nullptr) {
    std::fprintf(log, "dranvel: %s: %s\n", message.caption.c_str(), message.text.c_str());
    std::fflush(log);
  }
  return message.defaultButton != 0 ? message.defaultButton : runtime::button::Ok;
}

}  // namespace kest::collector
