/*
 * Carries request and response between caller and procedure through the current thread's call
 * values, clearing them at entry so that a nested call starts from zero.
 */
#include "core/procedure_frame.h"

#include "platform/runtime/keys.h"
#include "platform/runtime/thread.h"

namespace kest::core {

long& CallRequest() { return runtime::ThreadContext::current().call.request; }
long& CallResponse() { return runtime::ThreadContext::current().call.response; }
long& CallNavigation() { return runtime::ThreadContext::current().call.navigation; }

ProcedureFrame::ProcedureFrame() {
  request = CallRequest();
  entryRequest = request;
  response = response::Cancelled;
  CallRequest() = 0;
  CallResponse() = 0;
  if (runtime::Keycode() == runtime::key::MouseRight) runtime::SetKeycode(0);
}

ProcedureFrame::~ProcedureFrame() { Leave(); }

void ProcedureFrame::Leave() {
  // An early Leave turns the destructor's call into nothing, so the response is published once.
  if (left_) return;
  left_ = true;
  CallResponse() = response != 0 ? response : response::Cancelled;
}

}  // namespace kest::core
