#include "page_reply.h"

#include "page_bridge.h"

namespace vesk {
namespace {

// Sends the answer and releases the WebKit objects. Main thread only.
void answer_on_main(WebKitScriptMessageReply* reply, JSCContext* js,
                    const Result<nlohmann::ordered_json>& answer) {
  Result<std::string> text =
      answer ? bridge_json_text(*answer) : Result<std::string>(make_error(answer.error()));
  if (text) {
    JSCValue* value = jsc_value_new_string(js, text->c_str());
    webkit_script_message_reply_return_value(reply, value);
    g_object_unref(value);
  } else {
    webkit_script_message_reply_return_error_message(reply, text.error().c_str());
  }
  webkit_script_message_reply_unref(reply);
  g_object_unref(js);
}

}  // namespace

std::shared_ptr<PageReply> PageReply::take(WebKitScriptMessageReply* reply, JSCValue* message,
                                           std::shared_ptr<MainLoopQueue> queue,
                                           std::string command) {
  std::shared_ptr<PageReply> out(new PageReply());
  out->m_reply = webkit_script_message_reply_ref(reply);
  out->m_js = JSC_CONTEXT(g_object_ref(jsc_value_get_context(message)));
  out->m_queue = std::move(queue);
  out->m_command = std::move(command);
  return out;
}

PageReply::~PageReply() {
  if (!m_sent.exchange(true))
    deliver(make_error("Befehl " + m_command + " hat keine Antwort gegeben"));
}

void PageReply::send(Result<nlohmann::ordered_json> answer) {
  if (m_sent.exchange(true))
    return;
  deliver(std::move(answer));
}

void PageReply::deliver(Result<nlohmann::ordered_json> answer) {
  WebKitScriptMessageReply* reply = m_reply;
  JSCContext* js = m_js;
  m_reply = nullptr;
  m_js = nullptr;
  if (m_queue->on_main_thread()) {
    answer_on_main(reply, js, answer);
    return;
  }
  // Dropped (and the objects left to the ending process) once the loop has ended.
  m_queue->post([reply, js, answer = std::move(answer)] { answer_on_main(reply, js, answer); });
}

}  // namespace vesk
