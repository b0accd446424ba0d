/*
 * Shows the modal About window with the program's title, version, build, date and logo until it is
 * closed. About first describes the window and its controls, then opens it, fills in the logo and
 * handles events; a mouse click closes it. The shown values are locals bound to the controls, so
 * the event loop has to run within the same call.
 */
#include "core/about.h"

#include "core/procedure_frame.h"
#include "platform/runtime/describe.h"
#include "platform/runtime/jpeg.h"
#include "platform/runtime/runtime.h"

namespace kest::core {

// An empty result makes About hide the image control.
std::string LogoImage() {
  return runtime::JpegImageBlob(runtime::InResourceDir(kLogoFile));
}

void About() {
  ProcedureFrame frame;
  // the values bound to the controls
  std::string title(kProgramTitle), version(kProgramVersion), maker(kMakerLine), author(kAuthorLine);
  // Declared before the window, so these are destroyed after it and outlast the bindings to them.
  long build = kBuildNumber, date = kProgramDate;

  using runtime::Control;
  using T = runtime::ControlType;
  using R = runtime::Rect;
  runtime::WindowDesc d;
  d.label = "About";
  d.kind = runtime::WindowKind::Plain;
  d.title = "О программе(1040)";
  d.titleNumber = 1040;
  d.background = "BkGnd2.gif";
  d.at = R{0, 0, 200, 118};
  d.centered = true;
  d.modal = true;

  auto name = Control("?LOC:QVM:PNAME", T::String, R{80, 8, 112, 12});
  name.variable = runtime::Bind(title);
  name.picture = "@s40";
  // push_back copies the control, so its variable and picture have to be set before this.
  d.controls.push_back(name);
  d.controls.push_back(Control("?QVM:VERSION:PROMPT", T::Prompt, R{80, 24, 30, 10}, "Версия(1900):", 1900));
  auto ver = Control("?LOC:QVM:PVERSION", T::String, R{110, 24, 40, 10});
  ver.variable = runtime::Bind(version);
  d.controls.push_back(ver);
  d.controls.push_back(Control("?SS", T::String, R{152, 24, 40, 10}, kProgramStage));
  auto cpr = Control("?LOC:QVM:PCPR", T::String, R{80, 40, 112, 10});
  cpr.variable = runtime::Bind(maker);
  cpr.picture = "@s40";
  d.controls.push_back(cpr);
  d.controls.push_back(Control("?IMAGE2", T::Image, R{8, 8, 64, 59}));
  d.controls.push_back(Control("?STRING9", T::String, R{8, 76, 70, 10}, "Основной модуль(1901)", 1901));
  auto who = Control("?LOC:QVM:PROGRAMAUTHOR", T::String, R{8, 92, 184, 10});
  who.variable = runtime::Bind(author);
  who.picture = "@s40";
  d.controls.push_back(who);
  auto bld = Control("?LOC:QVM:BLDNUM:00", T::String, R{86, 76, 24, 10});
  bld.variable = runtime::Bind(build);
  bld.picture = "@n04";
  d.controls.push_back(bld);
  d.controls.push_back(Control("?STRING15", T::String, R{112, 76, 6, 10}, "-"));
  auto when = Control("?LOC:QVM:PROGRAMDATECHANGED", T::String, R{120, 76, 60, 10});
  when.variable = runtime::Bind(date);
  when.picture = "@d6.";
  d.controls.push_back(when);
  // Its rectangle encloses the build number, dash and date: x 80 to 192 and y 73 to 89, around x
  // 86 to 180 and y 76 to 86.
  d.controls.push_back(Control("?PANEL3", T::Panel, R{80, 73, 112, 16}));
  d.controls.push_back(Control("?STRING1", T::String, R{8, 104, 184, 10}, kToolLine));

  runtime::Window w(d);
  w.Open();  // prompts 2 and 7 take texts 1900 and 1901 here
  const int image = w.Control("?IMAGE2");
  const std::string logo = LogoImage();
  if (logo.empty())
    w.Set(image, runtime::Prop::Hide, 1L);
  else
    w.Set(image, runtime::Prop::ImageBlob, logo);
  for (runtime::KeyCode k : {runtime::key::MouseLeft, runtime::key::MouseLeftDouble, runtime::key::MouseRight})
    w.Alert(0, k);

  while (w.Accept()) {
    switch (w.event().code) {
      case runtime::EventCode::OpenWindow:
        w.Set(w.Control("?LOC:QVM:BLDNUM:00"), runtime::Prop::Picture, "@n04");
        w.Display();
        break;
      case runtime::EventCode::AlertKey:
        // Posts a close event instead of leaving the loop here, so the loop still ends through
        // Accept. An alerted key that is not a mouse key does nothing.
        if (runtime::IsMouseKey(runtime::Keycode())) w.Post(runtime::EventCode::CloseWindow);
        break;
      default: break;
    }
  }
  w.Close();
  frame.Leave();
}

}  // namespace kest::core
