#pragma once
#include <boost/asio/awaitable.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <chrono>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <type_traits>

#include "desktop_server.hpp"
#include "request_parser.hpp"
#include "serve_http.hpp"

namespace vl {

namespace net = boost::asio;
using tcp = net::ip::tcp;

class Connection;

// The open connections, which quitting closes. Connections hold it shared, so
// whichever goes last, server or connection, never reaches into the other.
struct ConnectionRegistry {
  std::set<Connection*> open;
  bool stopping = false;
  // Called when the last connection has closed while stopping.
  std::function<void()> drained;
  // The body buffer of a closed connection, for the next save: a workspace
  // of tens of megabytes then needs no fresh memory to arrive in.
  std::string spareBody;
};

// One client connection: requests are read and answered one after the other
// (read the head, check it, read the body, answer) under the header (5 s),
// whole-request (30 s), write (30 s) and idle (90 s) time-outs. Workspace
// store calls run on the store's pool, off the network thread.
class Connection {
 public:
  Connection(tcp::socket socket, desktopServer& server, net::thread_pool& storePool,
             std::shared_ptr<ConnectionRegistry> registry);
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  net::awaitable<void> serve();
  // True while waiting for the next request: quitting closes it at once.
  bool idle() const { return idle_; }
  void close() { stream_.close(); }

 private:
  using Clock = std::chrono::steady_clock;

  net::awaitable<bool> awaitRequest(bool first);
  net::awaitable<bool> readHead(RequestParser& parser);
  net::awaitable<bool> readStateBody(RequestParser& parser, std::string_view& body);
  net::awaitable<void> sendContinue(const RequestParser& parser, Clock::time_point deadline);
  enum class BodyRead { Complete, TooLarge, Broken, Refused };
  net::awaitable<BodyRead> readBodyPieces(RequestParser& parser, std::size_t limit,
                                          const std::function<bool(std::string_view)>& onPiece);
  // The evidence routes (evidence_transfer.cpp); each gives whether the
  // request's body was read to its end.
  net::awaitable<bool> serveEvidence(Handled& handled, RequestParser& parser);
  net::awaitable<bool> receiveEvidence(Response& response, RequestParser& parser, const std::string& name);
  net::awaitable<bool> answerMissingEvidence(Response& response, RequestParser& parser);
  net::awaitable<bool> awaitWithin(Clock::time_point deadline, auto read);
  template <typename Call>
  net::awaitable<std::invoke_result_t<Call>> onStorePool(Call call);
  net::awaitable<bool> sendKnownFile(Response& response, const KnownFile& known);
  net::awaitable<bool> saveWorkspace(Response& response, RequestParser& parser);
  net::awaitable<bool> send(Response& response);
  net::awaitable<void> refuse(http::status status);
  net::awaitable<void> linger();
  void quitSoon();

  boost::beast::tcp_stream stream_;
  desktopServer& server_;
  net::thread_pool& storePool_;
  std::shared_ptr<ConnectionRegistry> registry_;
  boost::beast::flat_buffer buffer_;
  // A saved workspace's bytes, kept between requests (see spareBody).
  std::string body_;
  Clock::time_point requestStart_ = Clock::now();
  bool idle_ = true;
};

// Runs a store call on the store's own pool, so that slow file work never
// holds up other connections.
// (Not a coroutine itself: the call moves into the spawned one, and GCC 12
// mishandles non-trivial coroutine parameters.)
template <typename Call>
net::awaitable<std::invoke_result_t<Call>> Connection::onStorePool(Call call) {
  return net::co_spawn(
      storePool_, [call = std::move(call)]() -> net::awaitable<std::invoke_result_t<Call>> { co_return call(); },
      net::use_awaitable);
}

}  // namespace vl
