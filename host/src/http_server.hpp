#pragma once
#include <boost/asio/awaitable.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/thread_pool.hpp>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "desktop_server.hpp"

namespace vl {

namespace net = boost::asio;
using tcp = net::ip::tcp;

// Serves HTTP/1.1 on the bound listener, each connection in its own coroutine
// on the io_context, with the header (5 s), whole-request (30 s), write (30 s)
// and idle (90 s) time-outs. Workspace store calls run on a small pool of
// their own threads so that slow file work never holds up other connections.
class HttpServer {
 public:
  HttpServer(net::io_context& io, tcp::acceptor acceptor, desktopServer& server);
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  void start();
  // Stops accepting, closes idle connections, lets requests in progress
  // finish and closes whatever is left after 4 s. Safe to call again.
  void shutdown();
  // The error that ended serving, when it ended other than by shutdown.
  const std::optional<std::string>& failure() const { return failure_; }

 private:
  struct Connection;
  struct Registry {
    std::set<Connection*> connections;
    bool stopping = false;
    std::function<void()> drained;
  };

  net::awaitable<void> acceptLoop();
  net::awaitable<void> serveConnection(tcp::socket socket);
  net::awaitable<StateAnswer> callStore(std::function<StateAnswer()> call);
  void quitSoon();

  net::io_context& io_;
  tcp::acceptor acceptor_;
  desktopServer& server_;
  net::thread_pool storePool_{2};
  std::shared_ptr<Registry> registry_;
  net::steady_timer deadline_;
  std::optional<std::string> failure_;
};

}  // namespace vl
