/*
 * Builds Error values and chains of them: Wrap and WithCause keep the inner error as a shared
 * cause, and Is walks that chain.
 */
#include "platform/error.hpp"

namespace platform {

Error MakeError(std::string message, ErrorKind kind) { return Error{std::move(message), kind, nullptr}; }

Error Wrap(std::string context, Error cause) {
  std::string text = std::move(context);
  text += ": ";
  text += cause.message;
  return Error{std::move(text), ErrorKind::other, std::make_shared<const Error>(std::move(cause))};
}

Error WithCause(std::string message, Error cause) {
  return Error{std::move(message), ErrorKind::other, std::make_shared<const Error>(std::move(cause))};
}

bool Is(const Error& error, ErrorKind kind) {
  // Starts at the outermost error and follows causes until a null link; since Wrap always sets
  // kind other, Is(e, other) holds for any wrapped error.
  for (const Error* e = &error; e != nullptr; e = e->cause.get()) {
    if (e->kind == kind) return true;
  }
  return false;
}

}  // namespace platform
