#include "http_connection.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/http.hpp>

#include "limits.hpp"
#include "request_check.hpp"

namespace vl {

namespace beast = boost::beast;

namespace {

// A request the parser refused, as opposed to a connection that closed or
// timed out before a request was complete (which gets no answer).
bool isMalformed(const boost::system::error_code& ec) {
  return ec.category() == http::make_error_code(http::error::bad_method).category() &&
         ec != http::error::partial_message && ec != http::error::end_of_stream;
}

// The first socket read of a request; later ones fill what the body needs.
constexpr std::size_t kFirstRead = 4096;
// The socket reads of a body passed on in pieces.
constexpr std::size_t kBodyPiece = 256 * 1024;

}  // namespace

Connection::Connection(tcp::socket socket, desktopServer& server, net::thread_pool& storePool,
                       std::shared_ptr<ConnectionRegistry> registry)
    : stream_(std::move(socket)), server_(server), storePool_(storePool), registry_(std::move(registry)) {
  registry_->open.insert(this);
}

Connection::~Connection() {
  if (body_.capacity() > registry_->spareBody.capacity()) registry_->spareBody = std::move(body_);
  registry_->open.erase(this);
  if (registry_->stopping && registry_->open.empty() && registry_->drained) registry_->drained();
}

net::awaitable<void> Connection::serve() {
  for (bool first = true;; first = false) {
    if (!co_await awaitRequest(first)) break;
    RequestParser parser;
    if (!co_await readHead(parser)) break;
    auto target = routableTarget(parser.header);
    if (!target) {
      co_await refuse(http::status::bad_request);
      break;
    }
    Handled handled = ServeHTTP(server_, parser.header, *target);
    bool bodyConsumed = parser.is_done();
    std::optional<KnownFile> known;
    if (handled.followUp == FollowUp::StateGet) {
      auto opening = onStorePool([this] { return server_.store.openKnownCurrent(); });
      known = co_await std::move(opening);
      if (known) {
        handled.response.set("X-VL-Revision", known->revision);
      } else {
        auto answer = onStorePool([this] { return server_.store.get(); });
        applyStateAnswer(handled.response, co_await std::move(answer));
      }
    } else if (handled.followUp == FollowUp::StatePost) {
      bodyConsumed = co_await saveWorkspace(handled.response, parser);
    } else if (forEvidenceStore(handled.followUp)) {
      bodyConsumed = co_await serveEvidence(handled, parser);
    }
    const bool keepAlive = parser.keep_alive() && bodyConsumed && !registry_->stopping;
    handled.response.keep_alive(keepAlive);
    const bool sent = known ? co_await sendKnownFile(handled.response, *known) : co_await send(handled.response);
    if (handled.followUp == FollowUp::QuitLater) quitSoon();
    if (!sent) break;
    if (!keepAlive) {
      if (!bodyConsumed) co_await linger();
      break;
    }
  }
  stream_.close();
}

// Waits for the first byte of the next request under the idle time-out; the
// first request of a connection has its header time-out from the accept on.
net::awaitable<bool> Connection::awaitRequest(bool first) {
  if (buffer_.size() == 0) {
    idle_ = true;
    if (registry_->stopping) co_return false;
    stream_.expires_at(first ? requestStart_ + kHeaderTimeout : Clock::now() + kIdleTimeout);
    boost::system::error_code ec;
    const std::size_t n =
        co_await stream_.async_read_some(buffer_.prepare(kFirstRead), net::redirect_error(net::use_awaitable, ec));
    if (ec) co_return false;
    buffer_.commit(n);
  }
  idle_ = false;
  if (!first) requestStart_ = Clock::now();
  co_return true;
}

// Reads the request line and header fields; a malformed or oversized head is
// answered here and ends the connection.
net::awaitable<bool> Connection::readHead(RequestParser& parser) {
  parser.header_limit(kHeaderLimit);
  parser.body_limit(boost::none);  // checked when a body is wanted: 413, not 400
  stream_.expires_at(requestStart_ + kHeaderTimeout);
  boost::system::error_code ec;
  co_await http::async_read_header(stream_, buffer_, parser, net::redirect_error(net::use_awaitable, ec));
  if (!ec) co_return true;
  if (ec == http::error::header_limit) co_await refuse(http::status::request_header_fields_too_large);
  else if (isMalformed(ec)) co_await refuse(http::status::bad_request);
  co_return false;
}

// Runs the socket operation `read` until the deadline. Unlike the stream's own
// time-out this one only stops the operation, so the client still gets the
// answer that the body could not be read.
net::awaitable<bool> Connection::awaitWithin(Clock::time_point deadline, auto read) {
  auto reading = std::make_shared<bool>(true);
  net::steady_timer timer(stream_.get_executor(), deadline);
  timer.async_wait([this, reading](boost::system::error_code ec) {
    boost::system::error_code ignored;
    if (!ec && *reading) stream_.socket().cancel(ignored);
  });
  stream_.expires_never();
  boost::system::error_code ec;
  co_await read(net::redirect_error(net::use_awaitable, ec));
  *reading = false;
  timer.cancel();
  co_return !ec;
}

// The body of a workspace save. A body with a length is read straight from
// the socket into `body_` in large reads; a chunked one goes through the
// parser. False when it is over the limit or cannot be read in time.
net::awaitable<bool> Connection::readStateBody(RequestParser& parser, std::string_view& body) {
  const auto length = parser.content_length();
  if (length && *length > kMaxStateBody) co_return false;
  const auto deadline = requestStart_ + kRequestTimeout;
  co_await sendContinue(parser, deadline);
  if (parser.chunked()) {
    parser.body_limit(kMaxStateBody);
    const bool read = co_await awaitWithin(deadline, [&](auto token) {
      return http::async_read(stream_, buffer_, parser, token);
    });
    body = parser.body;
    co_return read && parser.is_done();
  }
  const std::size_t size = length.value_or(0);
  if (body_.capacity() < size && registry_->spareBody.capacity() >= size) body_ = std::move(registry_->spareBody);
  body_.resize(size);
  const std::size_t buffered = std::min(size, buffer_.size());
  net::buffer_copy(net::buffer(body_.data(), buffered), buffer_.data());
  buffer_.consume(buffered);
  // Each read takes all the socket holds: Asio's own condition stops at 64 KiB.
  const auto asMuchAsBuffered = [](const boost::system::error_code& ec, std::size_t) -> std::size_t {
    return ec ? 0 : kMaxStateBody;
  };
  const bool read = co_await awaitWithin(deadline, [&](auto token) {
    return net::async_read(stream_.socket(), net::buffer(body_.data() + buffered, size - buffered), asMuchAsBuffered,
                           token);
  });
  body = std::string_view(body_.data(), size);
  co_return read;
}

// Reads the body, with either framing, under the whole-request time-out and
// hands each piece to `onPiece`; reading stops when it answers false.
net::awaitable<Connection::BodyRead> Connection::readBodyPieces(
    RequestParser& parser, std::size_t limit, const std::function<bool(std::string_view)>& onPiece) {
  if (const auto length = parser.content_length(); length && *length > limit) co_return BodyRead::TooLarge;
  const auto deadline = requestStart_ + kRequestTimeout;
  co_await sendContinue(parser, deadline);
  // Room for large socket reads: the buffer's size sets how much each takes.
  buffer_.reserve(kBodyPiece);
  std::size_t received = 0;
  while (!parser.is_done()) {
    const bool read = co_await awaitWithin(deadline, [&](auto token) {
      return http::async_read_some(stream_, buffer_, parser, token);
    });
    if (!read) co_return BodyRead::Broken;
    received += parser.body.size();
    if (received > limit) co_return BodyRead::TooLarge;
    const bool wanted = onPiece(parser.body);
    parser.body.clear();
    if (!wanted) co_return BodyRead::Refused;
  }
  co_return BodyRead::Complete;
}

// A client that waits for leave to send its body gets it, once the body is
// wanted.
net::awaitable<void> Connection::sendContinue(const RequestParser& parser, Clock::time_point deadline) {
  if (parser.is_done() || !beast::iequals(parser.header[http::field::expect], "100-continue")) co_return;
  static constexpr std::string_view kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
  stream_.expires_at(deadline);
  boost::system::error_code ec;
  co_await net::async_write(stream_, net::buffer(kContinue), net::redirect_error(net::use_awaitable, ec));
}

// Reads the body of a POST and saves it; true when the whole body was read.
net::awaitable<bool> Connection::saveWorkspace(Response& response, RequestParser& parser) {
  std::string_view body;
  if (!co_await readStateBody(parser, body)) {
    writeError(response, http::status::payload_too_large, kStateTooLarge);
    co_return false;
  }
  std::optional<std::string> base;
  if (auto named = parser.header.find("X-VL-Base-Revision"); named != parser.header.end()) {
    base = std::string(named->value());
  }
  auto answer = onStorePool([this, body, base] { return server_.store.post(body, base); });
  applyStateAnswer(response, co_await std::move(answer));
  co_return true;
}

net::awaitable<bool> Connection::send(Response& response) {
  stream_.expires_after(kWriteTimeout);
  boost::system::error_code ec;
  co_await http::async_write(stream_, response, net::redirect_error(net::use_awaitable, ec));
  co_return !ec;
}

// The workspace answer straight from the file: the head and the opening, the
// file's bytes from the file system to the socket, then the closing.
net::awaitable<bool> Connection::sendKnownFile(Response& response, const KnownFile& known) {
  response.body().clear();
  response.content_length(known.before.size() + known.size + known.after.size());
  http::response_serializer<http::string_body> head(response);
  stream_.expires_after(kWriteTimeout);
  boost::system::error_code ec;
  co_await http::async_write_header(stream_, head, net::redirect_error(net::use_awaitable, ec));
  if (!ec) co_await net::async_write(stream_, net::buffer(known.before), net::redirect_error(net::use_awaitable, ec));
  if (ec) co_return false;
  const auto deadline = Clock::now() + kWriteTimeout;
  auto& socket = stream_.socket();
  socket.native_non_blocking(true, ec);
  for (std::uint64_t sent = 0; !ec && sent < known.size;) {
    const long n = sendFileSome(socket.native_handle(), known.file.get(), sent, known.size - sent);
    if (n > 0 || (n < 0 && errno == EINTR)) continue;
    // The file cannot end early (saves replace it under another name), but if
    // it did, the promised length could not be kept.
    if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) co_return false;
    if (!co_await awaitWithin(deadline, [&](auto token) { return socket.async_wait(tcp::socket::wait_write, token); }))
      co_return false;
  }
  if (ec) co_return false;
  stream_.expires_after(kWriteTimeout);
  co_await net::async_write(stream_, net::buffer(known.after), net::redirect_error(net::use_awaitable, ec));
  co_return !ec;
}

// Answers a request that cannot be read or routed, then ends the connection.
net::awaitable<void> Connection::refuse(http::status status) {
  auto answer = malformedRequest(status);
  if (co_await send(answer)) co_await linger();
}

// Half-closes, then discards what the client still sends for a moment, so
// that closing with unread data does not reset the answer away.
net::awaitable<void> Connection::linger() {
  boost::system::error_code ec;
  stream_.socket().shutdown(tcp::socket::shutdown_send, ec);
  stream_.expires_after(kLingerTime);
  char sink[16 * 1024];
  while (!ec) co_await stream_.async_read_some(net::buffer(sink), net::redirect_error(net::use_awaitable, ec));
  stream_.close();
}

void Connection::quitSoon() {
  auto timer = std::make_shared<net::steady_timer>(stream_.get_executor(), kQuitDelay);
  timer->async_wait([timer, &server = server_](boost::system::error_code ec) {
    if (!ec && server.quit) server.quit();
  });
}

}  // namespace vl
