// The frame every window procedure follows: it takes its request from the
// thread's call values at entry and leaves its answer there at exit.
//
//   void Update_Vend() {
//     core::ProcedureFrame frame;          // takes CallRequest, clears both
//     ... frame.request ... frame.response = 1; ...
//   }                                      // CallResponse := response (2 when 0)
#pragma once

namespace kest::core {

namespace request {
inline constexpr long None = 0;
inline constexpr long Insert = 1;
inline constexpr long Change = 2;
inline constexpr long Delete = 3;
inline constexpr long Select = 4;
}  // namespace request

namespace response {
inline constexpr long Completed = 1;
inline constexpr long Cancelled = 2;
}  // namespace response

// The call values of the calling thread (every thread has its own three,
// 0 when it starts).
long& CallRequest();
long& CallResponse();
long& CallNavigation();

class ProcedureFrame {
 public:
  // Entry: the request is taken into both request fields, the response set
  // to 2, CallRequest and CallResponse cleared, and a right-button key code
  // still current dropped, so a popup does not open in the new window.
  ProcedureFrame();
  // Exit, when Leave() has not run yet.
  ~ProcedureFrame();
  ProcedureFrame(const ProcedureFrame&) = delete;
  ProcedureFrame& operator=(const ProcedureFrame&) = delete;

  // CallResponse := response (2 when 0). Runs once; later calls do nothing.
  void Leave();

  long request = 0;       // the current request; may change while a form is called
  long entryRequest = 0;  // the request as taken at entry
  long response = response::Cancelled;

 private:
  bool left_ = false;
};

}  // namespace kest::core
