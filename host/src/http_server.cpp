#include "http_server.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <chrono>

#include "request_parser.hpp"
#include "serve_http.hpp"

namespace vl {

namespace beast = boost::beast;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

constexpr auto kHeaderTimeout = 5s;
constexpr auto kRequestTimeout = 30s;
constexpr auto kWriteTimeout = 30s;
constexpr auto kIdleTimeout = 90s;
constexpr auto kShutdownDeadline = 4s;
constexpr auto kQuitDelay = 120ms;
// After refusing a request whose body was not read, the host half-closes and
// reads the rest for this long, so the client sees the answer, not a reset.
constexpr auto kLingerTime = 500ms;
constexpr std::size_t kHeaderLimit = 1024 * 1024;

bool isTemporaryAcceptError(const boost::system::error_code& ec) {
  return ec == net::error::no_descriptors || ec == net::error::no_buffer_space ||
         ec == net::error::connection_aborted || ec == net::error::no_memory ||
         ec == net::error::connection_reset || ec == boost::system::errc::too_many_files_open_in_system;
}

// Reads the rest of the body until the whole-request deadline. Unlike the
// header's time-out this one only stops the reading, so the client still
// gets the answer that the body could not be read.
constexpr std::size_t kBodyReadChunk = 1 << 20;

net::awaitable<bool> readBody(beast::tcp_stream& stream, beast::flat_buffer& buffer, RequestParser& parser,
                              Clock::time_point deadline) {
  auto reading = std::make_shared<bool>(true);
  net::steady_timer timer(stream.get_executor(), deadline);
  timer.async_wait([&stream, reading](boost::system::error_code ec) {
    boost::system::error_code ignored;
    if (!ec && *reading) stream.socket().cancel(ignored);
  });
  stream.expires_never();
  boost::system::error_code ec;
  co_await http::async_read(stream, buffer, parser, net::redirect_error(net::use_awaitable, ec));
  *reading = false;
  timer.cancel();
  co_return !ec;
}

// A request the parser refused, as opposed to a connection that closed or
// timed out before a request was complete (which gets no answer).
bool isMalformed(const boost::system::error_code& ec) {
  return ec.category() == http::make_error_code(http::error::bad_method).category() &&
         ec != http::error::partial_message && ec != http::error::end_of_stream;
}

}  // namespace

struct HttpServer::Connection {
  explicit Connection(tcp::socket socket) : stream(std::move(socket)) {}
  beast::tcp_stream stream;
  bool idle = true;
};

HttpServer::HttpServer(net::io_context& io, tcp::acceptor acceptor, desktopServer& server)
    : io_(io),
      acceptor_(std::move(acceptor)),
      server_(server),
      registry_(std::make_shared<Registry>()),
      deadline_(io) {}

HttpServer::~HttpServer() { storePool_.join(); }

void HttpServer::start() {
  net::co_spawn(io_, acceptLoop(), net::detached);
}

void HttpServer::shutdown() {
  if (registry_->stopping) return;
  registry_->stopping = true;
  boost::system::error_code ignored;
  acceptor_.close(ignored);
  for (Connection* connection : std::set<Connection*>(registry_->connections))
    if (connection->idle) connection->stream.close();
  if (registry_->connections.empty()) return;
  registry_->drained = [this] { deadline_.cancel(); };
  deadline_.expires_after(kShutdownDeadline);
  deadline_.async_wait([this, registry = registry_](boost::system::error_code ec) {
    if (ec) return;
    for (Connection* connection : std::set<Connection*>(registry->connections)) connection->stream.close();
    // Connections still waiting for the store are abandoned with the loop.
    if (!registry->connections.empty()) io_.stop();
  });
}

void HttpServer::quitSoon() {
  auto timer = std::make_shared<net::steady_timer>(io_, kQuitDelay);
  timer->async_wait([timer, &server = server_](boost::system::error_code ec) {
    if (!ec && server.quit) server.quit();
  });
}

net::awaitable<void> HttpServer::acceptLoop() {
  auto backoff = 5ms;
  for (;;) {
    boost::system::error_code ec;
    tcp::socket socket = co_await acceptor_.async_accept(net::redirect_error(net::use_awaitable, ec));
    if (registry_->stopping) co_return;
    if (ec) {
      if (!isTemporaryAcceptError(ec)) {
        failure_ = "accept tcp " + acceptor_.local_endpoint(ec).address().to_string() + ": " + ec.message();
        io_.stop();
        co_return;
      }
      net::steady_timer pause(io_, backoff);
      co_await pause.async_wait(net::redirect_error(net::use_awaitable, ec));
      backoff = std::min<std::chrono::milliseconds>(backoff * 2, 1s);
      continue;
    }
    backoff = 5ms;
    net::co_spawn(io_, serveConnection(std::move(socket)), net::detached);
  }
}

namespace {

// The call travels as a parameter, which the coroutine frame owns; a lambda's
// captures would stay behind in the lambda object, gone once it was spawned.
net::awaitable<StateAnswer> runCall(std::function<StateAnswer()> call) { co_return call(); }

}  // namespace

net::awaitable<StateAnswer> HttpServer::callStore(std::function<StateAnswer()> call) {
  co_return co_await net::co_spawn(storePool_, runCall(std::move(call)), net::use_awaitable);
}

net::awaitable<void> HttpServer::serveConnection(tcp::socket socket) {
  Connection connection(std::move(socket));
  auto registry = registry_;
  registry->connections.insert(&connection);
  struct Unregister {
    std::shared_ptr<Registry> registry;
    Connection* connection;
    ~Unregister() {
      registry->connections.erase(connection);
      if (registry->stopping && registry->connections.empty() && registry->drained) registry->drained();
    }
  } unregister{registry, &connection};

  beast::tcp_stream& stream = connection.stream;
  beast::flat_buffer buffer;
  boost::system::error_code ec;
  Clock::time_point start = Clock::now();
  bool first = true;

  // Half-closes, then discards what the client still sends for a moment, so
  // that closing with unread data does not reset the answer away.
  auto linger = [&]() -> net::awaitable<void> {
    stream.socket().shutdown(tcp::socket::shutdown_send, ec);
    stream.expires_after(kLingerTime);
    char sink[16 * 1024];
    for (;;) {
      co_await stream.async_read_some(net::buffer(sink), net::redirect_error(net::use_awaitable, ec));
      if (ec) break;
    }
    stream.close();
  };

  auto send = [&](Response& response) -> net::awaitable<bool> {
    stream.expires_after(kWriteTimeout);
    co_await http::async_write(stream, response, net::redirect_error(net::use_awaitable, ec));
    co_return !ec;
  };

  for (;;) {
    // Wait for the first byte of the next request (the idle time-out); the
    // first request of a connection has its header time-out from the start.
    if (buffer.size() == 0) {
      connection.idle = true;
      if (registry->stopping) break;
      stream.expires_at(first ? start + kHeaderTimeout : Clock::now() + kIdleTimeout);
      std::size_t n = co_await stream.async_read_some(buffer.prepare(4096), net::redirect_error(net::use_awaitable, ec));
      if (ec) break;
      buffer.commit(n);
    }
    connection.idle = false;
    if (!first) start = Clock::now();
    first = false;
    const auto requestDeadline = start + kRequestTimeout;

    RequestParser parser;
    parser.header_limit(kHeaderLimit);
    parser.body_limit(boost::none);
    stream.expires_at(std::min(start + kHeaderTimeout, requestDeadline));
    co_await http::async_read_header(stream, buffer, parser, net::redirect_error(net::use_awaitable, ec));
    if (ec) {
      if (ec == http::error::header_limit) {
        auto answer = malformedRequest(http::status::request_header_fields_too_large);
        if (co_await send(answer)) co_await linger();
      } else if (isMalformed(ec)) {
        auto answer = malformedRequest(http::status::bad_request);
        if (co_await send(answer)) co_await linger();
      }
      break;
    }

    const auto& request = parser.header;
    auto target = parseRequestTarget(std::string_view(request.target().data(), request.target().size()));
    const auto hosts = request.count(http::field::host);
    if (!target || hosts > 1 || (hosts == 0 && request.version() >= 11)) {
      auto answer = malformedRequest(http::status::bad_request);
      if (co_await send(answer)) co_await linger();
      break;
    }

    Handled handled = ServeHTTP(server_, request, *target);
    Response& response = handled.response;
    if (handled.followUp == FollowUp::StatePost) {
      bool read = !(parser.content_length() && *parser.content_length() > kMaxStateBody);
      if (read && !parser.is_done()) {
        if (boost::beast::iequals(request[http::field::expect], "100-continue")) {
          static constexpr std::string_view kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
          stream.expires_at(requestDeadline);
          co_await net::async_write(stream, net::buffer(kContinue), net::redirect_error(net::use_awaitable, ec));
        }
        parser.body_limit(kMaxStateBody);
        // Room for full-size socket reads: a workspace of tens of megabytes
        // would otherwise arrive a few kilobytes per read.
        buffer.reserve(kBodyReadChunk);
        read = co_await readBody(stream, buffer, parser, requestDeadline);
      }
      if (!read) {
        writeError(response, http::status::payload_too_large, kStateTooLarge);
      } else {
        std::string body = std::move(parser.body);
        std::optional<std::string> base;
        if (auto named = request.find("X-VL-Base-Revision"); named != request.end()) base = std::string(named->value());
        applyStateAnswer(response, co_await callStore([this, &body, &base] { return server_.store.post(body, base); }));
      }
    } else if (handled.followUp == FollowUp::StateGet) {
      applyStateAnswer(response, co_await callStore([this] { return server_.store.get(); }));
    }

    const bool bodyConsumed = parser.is_done();
    const bool keepAlive = parser.keep_alive() && bodyConsumed && !registry->stopping;
    response.keep_alive(keepAlive);
    const bool sent = co_await send(response);
    if (handled.followUp == FollowUp::QuitLater) quitSoon();
    if (!sent) break;
    if (!keepAlive) {
      if (!bodyConsumed) co_await linger();
      break;
    }
  }
  stream.close();
}

}  // namespace vl
