// PageReply: the answer to one page call (`invoke`, `emit`, `appVersion`),
// sent exactly once from any thread. The value travels as JSON text that the
// bridge script parses; an error text rejects the page's promise with an
// Error carrying that text.
//
//   auto reply = PageReply::take(webkit_reply, message, queue, "echo");
//   std::thread([reply] { reply->send(nlohmann::json{{"ok", true}}); }).detach();
//
// Thread rules: `take` on the main thread; `send` from any thread (the answer
// is marshalled onto the main loop; later sends are ignored). A reply dropped
// unanswered answers with an error so that the page never waits forever.
#pragma once

#include <webkit2/webkit2.h>

#include <atomic>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "lib/base/result.h"
#include "main_loop_queue.h"

namespace vesk {

class PageReply {
 public:
  static std::shared_ptr<PageReply> take(WebKitScriptMessageReply* reply, JSCValue* message,
                                         std::shared_ptr<MainLoopQueue> queue, std::string command);
  PageReply(const PageReply&) = delete;
  PageReply& operator=(const PageReply&) = delete;
  ~PageReply();

  void send(Result<nlohmann::json> answer);

 private:
  PageReply() = default;
  void deliver(Result<nlohmann::json> answer);

  WebKitScriptMessageReply* m_reply = nullptr;
  JSCContext* m_js = nullptr;
  std::shared_ptr<MainLoopQueue> m_queue;
  std::string m_command;
  std::atomic<bool> m_sent{false};
};

}  // namespace vesk
