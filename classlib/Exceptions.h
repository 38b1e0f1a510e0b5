#pragma once
// The class library's error classes: every failure of the system is one of these.
#include <exception>
#include <string>

namespace vcl {

// An error with a message text (UTF-16, as every text of the system).
class Exception : public std::exception {
 public:
  explicit Exception(std::wstring message) : message_(std::move(message)) {}
  const std::wstring& Message() const noexcept { return message_; }
  const char* what() const noexcept override { return "vcl::Exception"; }

 private:
  std::wstring message_;
};

// The silent error class: reported like any other where the system says so.
class EAbort : public Exception {
 public:
  using Exception::Exception;
};

// The message of any caught error: ours, a standard library one, or unknown.
std::wstring ExceptionMessage(const std::exception& e);
std::wstring CurrentExceptionMessage();  // inside a catch block

}  // namespace vcl
