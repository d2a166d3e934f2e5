#include "platform/printer.h"

// Only the print system's types and constants: its library is loaded when
// a listing first goes to a print queue, so that a run that never prints
// does not load it and the thirty libraries it brings.
#include <cups/cups.h>
#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <utility>

#include "platform/cp437.h"
#include "platform/host_file.h"
#include "platform/tool_error.h"

namespace survey {

namespace {

constexpr std::string_view kCupsSetting = "cups";

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

// What every printer shares: the run's lines are kept, and once the
// printer fails they all go to <PROGRAM>.PRN in the current directory, so
// the listing survives the error stop that follows.
class KeepingPrinter : public Printer {
 public:
  explicit KeepingPrinter(std::string_view program)
      : fallback_name_(std::string(program) + ".PRN") {}

  void print_line(std::string_view cp437, std::source_location where) final {
    lines_.emplace_back(cp437);
    if (failed_ != 0) {
      keep_lines(lines_.size() - 1);
      error_stop(failed_, failure_words(failed_), where);
    }
    const int error = send(lines_.back());
    if (error != 0) fail(error, where);
  }

  void finish() final {
    if (failed_ != 0) return;
    const int error = end_listing();
    if (error != 0) fail(error, std::source_location::current());
  }

  std::string fallback_file() const final { return kept_ ? fallback_name_ : std::string(); }

 protected:
  // One line to the printer; 0 or the error number.
  virtual int send(const std::string& cp437) = 0;
  virtual int end_listing() = 0;

 private:
  [[noreturn]] void fail(int error, std::source_location where) {
    failed_ = error;
    keep_lines(0);
    error_stop(error, failure_words(error), where);
  }

  // Appends lines_[from...] to the fallback file, as a printer file gets them.
  void keep_lines(std::size_t from) {
    int error = 0;
    HostFile file = HostFile::open(fallback_name_, HostFile::Access::append, error);
    for (std::size_t i = from; error == 0 && i < lines_.size(); ++i)
      error = file.write(lines_[i] + "\r\n");
    if (error == 0) error = file.close();
    kept_ = kept_ || error == 0;
  }

  std::string fallback_name_;
  std::vector<std::string> lines_;
  int failed_ = 0;
  bool kept_ = false;
};

// A printer file or device: CP437 bytes, CR LF, one write per line.
class FilePrinter : public KeepingPrinter {
 public:
  FilePrinter(std::filesystem::path path, std::string_view program)
      : KeepingPrinter(program), path_(std::move(path)) {}

 private:
  // A printer file on a full disk says so, a device that takes nothing is
  // a printer that does not answer; any other failure is the printer's
  // input/output error.
  static int as_printer_error(int error) {
    if (error == 0 || error == err::kDiskFull || error == err::kDeviceTimeout) return error;
    return err::kDeviceIoError;
  }

  int send(const std::string& cp437) override {
    int error = 0;
    if (!file_.is_open()) file_ = HostFile::open(path_, HostFile::Access::printer, error);
    if (error == 0) error = file_.write(cp437 + "\r\n");
    return as_printer_error(error);
  }

  int end_listing() override { return as_printer_error(file_.close()); }

  // A destination that exists (a device, a FIFO, a printer file) is opened
  // now and kept open for the listing; one that does not is made with the
  // first line, so here only its folder has to take a new file.
  std::string destination_words() const override { return "the printer " + path_.string(); }

  int ready_error() override {
    std::error_code ec;
    if (std::filesystem::exists(path_, ec)) {
      int error = 0;
      if (!file_.is_open()) file_ = HostFile::open(path_, HostFile::Access::printer, error);
      return as_printer_error(error);
    }
    const std::filesystem::path folder =
        path_.has_parent_path() ? path_.parent_path() : std::filesystem::path(".");
    if (!std::filesystem::is_directory(folder, ec) || ::access(folder.c_str(), W_OK | X_OK) != 0)
      return err::kDeviceIoError;
    return 0;
  }

  std::filesystem::path path_;
  HostFile file_;
};

// The print system's functions, resolved from its library on first use.
struct PrintSystem {
  decltype(&cupsSetPasswordCB2) set_password_callback;
  decltype(&cupsGetNamedDest) get_named_dest;
  decltype(&cupsGetOption) get_option;
  decltype(&cupsFreeDests) free_dests;
  decltype(&cupsCreateJob) create_job;
  decltype(&cupsStartDocument) start_document;
  decltype(&cupsWriteRequestData) write_request_data;
  decltype(&cupsFinishDocument) finish_document;
  decltype(&cupsCancelJob2) cancel_job;
  decltype(&cupsGetJobs2) get_jobs;
  decltype(&cupsFreeJobs) free_jobs;
};

// A print system that asks for a password gets none: the question would
// land in the middle of the tool's screen.
const char* no_password(const char*, http_t*, const char*, const char*, void*) { return nullptr; }

template <typename Function>
bool resolve(void* library, const char* name, Function& function) {
  function = reinterpret_cast<Function>(::dlsym(library, name));
  return function != nullptr;
}

// The library `name` loaded and its functions resolved, once per process;
// nullptr when it is not there or lacks one of them (then the print queue
// cannot take the listing, as with no print system to ask).
const PrintSystem* print_system(const std::string& name) {
  struct Loaded {
    std::string name;
    std::optional<PrintSystem> functions;
  };
  static std::vector<Loaded> loaded;
  for (const Loaded& l : loaded)
    if (l.name == name) return l.functions ? &*l.functions : nullptr;
  std::optional<PrintSystem> functions;
  if (void* library = ::dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL)) {
    PrintSystem f{};
    if (resolve(library, "cupsSetPasswordCB2", f.set_password_callback) &&
        resolve(library, "cupsGetNamedDest", f.get_named_dest) &&
        resolve(library, "cupsGetOption", f.get_option) &&
        resolve(library, "cupsFreeDests", f.free_dests) &&
        resolve(library, "cupsCreateJob", f.create_job) &&
        resolve(library, "cupsStartDocument", f.start_document) &&
        resolve(library, "cupsWriteRequestData", f.write_request_data) &&
        resolve(library, "cupsFinishDocument", f.finish_document) &&
        resolve(library, "cupsCancelJob2", f.cancel_job) &&
        resolve(library, "cupsGetJobs2", f.get_jobs) &&
        resolve(library, "cupsFreeJobs", f.free_jobs)) {
      f.set_password_callback(no_password, nullptr);
      functions = f;
    } else {
      ::dlclose(library);
    }
  }
  loaded.push_back({name, functions});
  return loaded.back().functions ? &*loaded.back().functions : nullptr;
}

// A print queue of the print system: one text job for the run, opened
// with the first line. The queue's state is checked when the job is opened
// and when it is finished.
class CupsPrinter : public KeepingPrinter {
 public:
  CupsPrinter(std::string queue, std::string_view program, std::string library)
      : KeepingPrinter(program),
        queue_(std::move(queue)),
        title_(program),
        library_(std::move(library)) {}

  ~CupsPrinter() override {
    // A run that never reached finish() still sends what it printed.
    if (job_ != 0) cups_->finish_document(CUPS_HTTP_DEFAULT, destination_.c_str());
  }

 private:
  // The destination's state as the print system reports it now; 57 when
  // there is no such destination (or no print system to ask).
  int destination_error() {
    if (cups_ == nullptr) cups_ = print_system(library_);
    if (cups_ == nullptr) return err::kDeviceIoError;
    cups_dest_t* dest = cups_->get_named_dest(CUPS_HTTP_DEFAULT,
                                              queue_.empty() ? nullptr : queue_.c_str(), nullptr);
    if (dest == nullptr) return err::kDeviceIoError;
    destination_ = dest->name;
    const char* state = cups_->get_option("printer-state", dest->num_options, dest->options);
    const char* reasons =
        cups_->get_option("printer-state-reasons", dest->num_options, dest->options);
    const char* accepting =
        cups_->get_option("printer-is-accepting-jobs", dest->num_options, dest->options);
    const int error =
        printer_state_error(state ? std::atoi(state) : IPP_PSTATE_IDLE, reasons ? reasons : "",
                            accepting == nullptr || std::string_view(accepting) != "false");
    cups_->free_dests(1, dest);
    return error;
  }

  int ready_error() override { return destination_error(); }
  std::string destination_words() const override {
    return queue_.empty() ? "the print system's default printer" : "the print queue " + queue_;
  }

  int open_job() {
    if (const int error = destination_error(); error != 0) return error;
    const int job =
        cups_->create_job(CUPS_HTTP_DEFAULT, destination_.c_str(), title_.c_str(), 0, nullptr);
    if (job == 0) return err::kDeviceIoError;
    if (cups_->start_document(CUPS_HTTP_DEFAULT, destination_.c_str(), job, title_.c_str(),
                              CUPS_FORMAT_TEXT, 1) != HTTP_STATUS_CONTINUE) {
      cups_->cancel_job(CUPS_HTTP_DEFAULT, destination_.c_str(), job, 0);
      return err::kDeviceIoError;
    }
    job_ = job;
    return 0;
  }

  int send(const std::string& cp437) override {
    if (job_ == 0) {
      if (const int error = open_job(); error != 0) return error;
    }
    const std::string text = cp437_to_utf8(cp437) + "\n";
    if (cups_->write_request_data(CUPS_HTTP_DEFAULT, text.data(), text.size()) !=
        HTTP_STATUS_CONTINUE) {
      // The document is broken off; the whole listing goes to the file.
      cups_->cancel_job(CUPS_HTTP_DEFAULT, destination_.c_str(), std::exchange(job_, 0), 0);
      const int error = destination_error();
      return error != 0 ? error : err::kDeviceIoError;
    }
    return 0;
  }

  int end_listing() override {
    if (job_ == 0) return 0;
    const int job = std::exchange(job_, 0);
    if (cups_->finish_document(CUPS_HTTP_DEFAULT, destination_.c_str()) >
        IPP_STATUS_OK_EVENTS_COMPLETE) {
      const int error = destination_error();
      return error != 0 ? error : err::kDeviceIoError;
    }
    const int error = destination_error();
    if (error != 0) return error;
    return job_failed(job) ? err::kDeviceIoError : 0;
  }

  // True when the print system stopped, cancelled or aborted the job.
  bool job_failed(int job) const {
    cups_job_t* jobs = nullptr;
    const int count =
        cups_->get_jobs(CUPS_HTTP_DEFAULT, &jobs, destination_.c_str(), 1, CUPS_WHICHJOBS_ALL);
    bool failed = false;
    for (int i = 0; i < count; ++i) {
      if (jobs[i].id == job)
        failed = jobs[i].state == IPP_JSTATE_STOPPED || jobs[i].state == IPP_JSTATE_CANCELED ||
                 jobs[i].state == IPP_JSTATE_ABORTED;
    }
    cups_->free_jobs(count, jobs);
    return failed;
  }

  std::string queue_;  // "" for the default destination
  std::string title_;
  std::string library_;
  const PrintSystem* cups_ = nullptr;
  std::string destination_;
  int job_ = 0;
};

}  // namespace

std::string Printer::failure_words(int error) const {
  switch (error) {
    case err::kOutOfPaper:
      return destination_words() + " is out of paper";
    case err::kDeviceTimeout:
      return destination_words() + " does not answer";
    case err::kDiskFull:
      return destination_words() + ": the disk is full";
    default:
      return destination_words() + " cannot take the listing";
  }
}

void Printer::check_ready(std::source_location where) {
  const int error = ready_error();
  if (error == 0) return;
  error_stop(error,
             failure_words(error) +
                 ": answer N to go on without printing, or set SURVEY_LPT1 to a printer or a file",
             where);
}

int printer_state_error(int state, std::string_view reasons, bool accepting_jobs) {
  bool out_of_paper = false;
  bool other_error = false;
  while (!reasons.empty()) {
    const std::size_t comma = reasons.find(',');
    std::string_view reason = trimmed(reasons.substr(0, comma));
    reasons.remove_prefix(comma == std::string_view::npos ? reasons.size() : comma + 1);
    std::string_view suffix;
    for (const std::string_view s : {"-error", "-warning", "-report"}) {
      if (reason.size() > s.size() && reason.ends_with(s)) {
        suffix = s;
        reason.remove_suffix(s.size());
        break;
      }
    }
    if (reason.empty() || reason == "none" || suffix == "-warning") continue;
    if (reason == "offline" || reason == "shutdown" || reason == "timed-out")
      return err::kDeviceTimeout;
    if (suffix == "-report") continue;
    if (reason == "media-empty" || reason == "media-needed") out_of_paper = true;
    if (suffix == "-error") other_error = true;
  }
  if (out_of_paper) return err::kOutOfPaper;
  if (other_error || state == IPP_PSTATE_STOPPED || !accepting_jobs) return err::kDeviceIoError;
  return 0;
}

std::unique_ptr<Printer> make_printer(std::optional<std::string> setting, std::string_view program,
                                      std::string_view print_library) {
  const std::string library(print_library);
  if (!setting || setting->empty()) return std::make_unique<CupsPrinter>("", program, library);
  const std::string_view value = *setting;
  if (value == kCupsSetting) return std::make_unique<CupsPrinter>("", program, library);
  if (value.starts_with(kCupsSetting) && value.size() > kCupsSetting.size() &&
      value[kCupsSetting.size()] == ':')
    return std::make_unique<CupsPrinter>(std::string(value.substr(kCupsSetting.size() + 1)),
                                         program, library);
  return std::make_unique<FilePrinter>(std::filesystem::path(value), program);
}

std::unique_ptr<Printer> make_printer_from_settings(const SettingLookup& settings,
                                                    std::string_view program) {
  return make_printer(settings("SURVEY_LPT1"), program);
}

}  // namespace survey
