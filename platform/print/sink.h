// Where finished pages go: a print job (the chosen pages in print order,
// repeats kept, with copies, collation, print-to-file and the paper) is
// handed to the installed print sink. kest installs the printer sink of
// the Qt view, which prints through the system's printer or into a PDF
// file; tests install a recording sink.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/print/page.h"

namespace kest::print {

struct PrintJob {
  PageList pages;         // in print order, repeats kept
  long copies = 1;
  bool collate = false;   // copies printed as whole sets
  bool toFile = false;    // into fileName instead of the printer
  std::string fileName;
  std::string title;      // the document name the printer queue shows
  long paperKind = 0;
  bool landscape = false;
  std::string printer;    // the printer's device name; blank: none is set up
};

class PrintSink {
 public:
  virtual ~PrintSink() = default;
  // True when the job was delivered (written or accepted by the printer).
  virtual bool Deliver(const PrintJob& job) = 0;
  // What a failure names: the file or the printer.
  virtual std::string TargetOf(const PrintJob& job) const {
    return job.toFile || job.printer.empty() ? job.fileName : job.printer;
  }
};

// Keeps every job it is given (and can be told to refuse them).
class RecordingSink : public PrintSink {
 public:
  bool Deliver(const PrintJob& job) override {
    jobs.push_back(job);
    return !refuse;
  }
  std::vector<PrintJob> jobs;
  bool refuse = false;
};

// nullptr: no sink, every job fails.
void InstallPrintSink(std::shared_ptr<PrintSink> sink);
std::shared_ptr<PrintSink> CurrentPrintSink();
// Hands the job to the installed sink; false when there is none or it failed.
bool Deliver(const PrintJob& job);

}  // namespace kest::print
