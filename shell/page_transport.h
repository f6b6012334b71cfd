// Backend contract (shell/backend_contract.cmake): a backend defines what this header declares.
// How the page bridge's host and the pages reach each other: the backend's
// half of the bridge. A backend carries each call from a page to
// `Host::receive` with a `Caller` it learnt from its engine, never from the
// page, and sends the answer back; it carries the host's own messages
// (events, menu and tray clicks) into a document; and it tells the host
// when a window's documents have ended, so that what they made goes with
// them. Main thread only.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "shell/bridge.h"

namespace shell::bridge {

// A document, as the bridge knows it: its window and its relay's token.
struct Document {
  std::string window, token;
  auto operator<=>(const Document&) const = default;
};
inline Document document_of(const Caller& caller) { return {caller.window, caller.document}; }

class PageTransport {
 public:
  virtual ~PageTransport() = default;

  // Hands `json`, one message of the host, to the page API of `doc`; a
  // document or window that has gone gets nothing.
  virtual void deliver(const Document& doc, std::string_view json) = 0;

  // From now on calls `documents_gone` whenever the documents of the
  // window's page end: it commits another document, loses its engine
  // process, or goes away. A window without a page is not watched, and a
  // page already watched is not watched twice, so the host may ask each
  // time a document makes something.
  virtual void watch(const std::string& window, std::function<void()> documents_gone) = 0;
};

}  // namespace shell::bridge
