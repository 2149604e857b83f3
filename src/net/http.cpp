// HTTP over libcurl: one easy handle per exchange, one process-wide share
// handle for connections, TLS sessions and DNS answers.

#include "net/http.hpp"

#include <curl/curl.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>

#include "util/text.hpp"

namespace kz::net {

namespace {

// ---- the process-wide share handle -----------------------------------------

struct Share {
  CURLSH* handle = nullptr;
  std::array<std::mutex, CURL_LOCK_DATA_LAST> locks;
};

void share_lock(CURL*, curl_lock_data data, curl_lock_access, void* user) {
  static_cast<Share*>(user)->locks[static_cast<std::size_t>(data)].lock();
}
void share_unlock(CURL*, curl_lock_data data, void* user) {
  static_cast<Share*>(user)->locks[static_cast<std::size_t>(data)].unlock();
}

// Made once and never freed: easy handles of other threads may still be
// using it while the process ends. It stays reachable, so leak checkers are quiet.
Share* shared() {
  static Share* s = [] {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    auto* sh = new Share;
    sh->handle = curl_share_init();
    curl_share_setopt(sh->handle, CURLSHOPT_LOCKFUNC, share_lock);
    curl_share_setopt(sh->handle, CURLSHOPT_UNLOCKFUNC, share_unlock);
    curl_share_setopt(sh->handle, CURLSHOPT_USERDATA, sh);
    curl_share_setopt(sh->handle, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
    curl_share_setopt(sh->handle, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
    curl_share_setopt(sh->handle, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    return sh;
  }();
  return s;
}

// ---- one exchange ------------------------------------------------------------

struct Exchange {
  CURL* easy = nullptr;
  const Request* request = nullptr;
  bool follow_redirects = true;
  Response response;
  bool in_head = false;
  bool head_done = false;  // the final answer's head has arrived
  bool stopped = false;    // we ended the exchange on purpose after the head
  bool saw_location = false;
  // Stall watch: the last moment any byte moved either way.
  std::chrono::steady_clock::time_point last_activity = std::chrono::steady_clock::now();
  curl_off_t last_down = 0, last_up = 0;
  bool stalled = false;
  bool too_large = false;
};

int on_progress(void* user, curl_off_t, curl_off_t dlnow, curl_off_t, curl_off_t ulnow) {
  auto* ex = static_cast<Exchange*>(user);
  auto now = std::chrono::steady_clock::now();
  if (dlnow != ex->last_down || ulnow != ex->last_up) {
    ex->last_down = dlnow;
    ex->last_up = ulnow;
    ex->last_activity = now;
    return 0;
  }
  if (now - ex->last_activity >= ex->request->stall_timeout) {
    ex->stalled = true;
    return 1;  // aborts the exchange
  }
  return 0;
}

bool is_redirect(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

bool skip_body(const Request& r, long status) {
  switch (r.read_body) {
    case ReadBody::Always: return false;
    case ReadBody::OnSuccess: return status < 200 || status > 299;
    case ReadBody::Never: return true;
  }
  return false;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
    s.remove_suffix(1);
  return s;
}

std::size_t on_header(char* data, std::size_t size, std::size_t n, void* user) {
  auto* ex = static_cast<Exchange*>(user);
  std::size_t len = size * n;
  ex->last_activity = std::chrono::steady_clock::now();
  std::string_view line(data, len);
  if (line.substr(0, 5) == "HTTP/") {
    // A new answer (an interim one, a redirect or the final one) starts.
    ex->response.headers.clear();
    ex->in_head = true;
    ex->saw_location = false;
    return len;
  }
  if (line == "\r\n" || line == "\n") {
    ex->in_head = false;
    long status = 0;
    curl_easy_getinfo(ex->easy, CURLINFO_RESPONSE_CODE, &status);
    if (status < 200) return len;                                                     // interim answer
    if (ex->follow_redirects && is_redirect(status) && ex->saw_location) return len;  // curl follows it
    ex->head_done = true;
    ex->response.status = status;
    if (skip_body(*ex->request, status)) {
      ex->stopped = true;
      return 0;  // ends the exchange; reported as success below
    }
    // An announced length past the bound is refused before any body byte.
    curl_off_t announced = -1;
    if (curl_easy_getinfo(ex->easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced) == CURLE_OK && announced > 0 &&
        static_cast<std::uint64_t>(announced) > ex->request->max_body) {
      ex->too_large = true;
      return 0;
    }
    return len;
  }
  std::string_view t = trim(line);
  auto colon = t.find(':');
  if (colon == std::string_view::npos) return len;
  std::string_view name = trim(t.substr(0, colon));
  std::string_view value = trim(t.substr(colon + 1));
  if (ascii_iequals(name, "location")) ex->saw_location = true;
  ex->response.headers.push_back({std::string(name), std::string(value)});
  return len;
}

std::size_t on_body(char* data, std::size_t size, std::size_t n, void* user) {
  auto* ex = static_cast<Exchange*>(user);
  if (!ex->head_done) {
    // Body bytes before the head was judged: judge it now (an answer without
    // a blank line seen by the header callback does not happen with curl, but
    // stay safe).
    long status = 0;
    curl_easy_getinfo(ex->easy, CURLINFO_RESPONSE_CODE, &status);
    ex->head_done = true;
    ex->response.status = status;
    if (skip_body(*ex->request, status)) {
      ex->stopped = true;
      return 0;
    }
  }
  if (size * n > ex->request->max_body - ex->response.body.size()) {
    ex->too_large = true;
    return 0;
  }
  ex->response.body.append(data, size * n);
  if (ex->request->on_body_piece) ex->request->on_body_piece(std::string_view(data, size * n), ex->response);
  return size * n;
}

struct EasyDeleter {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct ListDeleter {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
struct UrlDeleter {
  void operator()(CURLU* u) const { curl_url_cleanup(u); }
};

// The URL must be an absolute http or https URL without blanks or control bytes.
std::optional<std::string> check_url(const std::string& url, std::string& scheme) {
  for (unsigned char c : url) {
    if (c <= 0x20 || c == 0x7F) return "the URL holds a blank or a control character";
  }
  std::unique_ptr<CURLU, UrlDeleter> u(curl_url());
  if (!u) return "out of memory";
  CURLUcode rc = curl_url_set(u.get(), CURLUPART_URL, url.c_str(), CURLU_PATH_AS_IS);
  if (rc != CURLUE_OK) return std::string("the URL does not parse: ") + curl_url_strerror(rc);
  char* s = nullptr;
  if (curl_url_get(u.get(), CURLUPART_SCHEME, &s, 0) != CURLUE_OK || !s) return "the URL has no scheme";
  scheme = s;
  curl_free(s);
  if (scheme != "http" && scheme != "https") return "the URL's scheme is not http or https";
  char* h = nullptr;
  if (curl_url_get(u.get(), CURLUPART_HOST, &h, 0) != CURLUE_OK || !h) return "the URL has no host";
  curl_free(h);
  return std::nullopt;
}

std::string failure_text(CURLcode rc, const char* errbuf) {
  std::string s = curl_easy_strerror(rc);
  if (errbuf[0] != '\0') {
    s += ": ";
    std::string_view detail(errbuf);
    while (!detail.empty() && (detail.back() == '\n' || detail.back() == '\r')) detail.remove_suffix(1);
    s += detail;
  }
  return s;
}

constexpr std::chrono::milliseconds kClockSlack{50};

FailureKind kind_of(CURLcode rc) {
  switch (rc) {
    case CURLE_COULDNT_CONNECT:
    case CURLE_COULDNT_RESOLVE_HOST: return FailureKind::Unreachable;
    case CURLE_OPERATION_TIMEDOUT: return FailureKind::TimedOut;
    default: return FailureKind::Other;
  }
}

}  // namespace

std::string duration_text(std::chrono::milliseconds d) {
  const auto ms = d.count();
  if (ms >= 60000 && ms % 60000 == 0) return std::to_string(ms / 60000) + (ms == 60000 ? " minute" : " minutes");
  if (ms >= 1000 && ms % 1000 == 0) return std::to_string(ms / 1000) + (ms == 1000 ? " second" : " seconds");
  return std::to_string(ms) + " ms";
}

std::string_view method_name(Method m) {
  switch (m) {
    case Method::Get: return "GET";
    case Method::Post: return "POST";
    case Method::Put: return "PUT";
    case Method::Delete: return "DELETE";
  }
  return "GET";
}

bool valid_header_name(std::string_view name) {
  if (name.empty()) return false;
  for (unsigned char c : name) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              std::strchr("!#$%&'*+-.^_`|~", c) != nullptr;
    if (!ok || c == 0) return false;
  }
  return true;
}

bool valid_header_value(std::string_view value) {
  for (unsigned char c : value) {
    if ((c < 0x20 && c != '\t') || c == 0x7F) return false;
  }
  return true;
}

Client::Client(ClientOptions options) : options_(std::move(options)) { shared(); }

Result<Response, std::string> Client::send(const Request& request) const {
  auto r = perform(request);
  if (!r) return err(std::move(r.error().message));
  return std::move(r).value();
}

Result<Response, Failure> Client::perform(const Request& request) const {
  // Everything is checked before anything is sent.
  std::string scheme;
  auto invalid = [](std::string text) {
    return err(Failure{"invalid request: " + text, false, 0, FailureKind::Invalid});
  };
  if (auto bad = check_url(request.url, scheme)) return invalid(*bad);
  for (const Header& h : request.headers) {
    if (!valid_header_name(h.name)) return invalid("a header name is not a valid HTTP token");
    if (!valid_header_value(h.value))
      return invalid("the value of the header " + h.name + " holds a control character");
  }

  Share* share = shared();
  std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
  if (!easy) return err(Failure{"the HTTP client could not be made", false, 0, FailureKind::Other});
  CURL* c = easy.get();
  char errbuf[CURL_ERROR_SIZE];
  errbuf[0] = '\0';

  Exchange ex;
  ex.easy = c;
  ex.request = &request;
  ex.follow_redirects = options_.follow_redirects;

  // Headers, in the caller's order. An empty value is written "Name;" (curl
  // would drop "Name:"). The content type curl would add itself for a body
  // and the Expect it adds for large bodies are switched off.
  std::unique_ptr<curl_slist, ListDeleter> list;
  auto add = [&list](const std::string& line) {
    curl_slist* next = curl_slist_append(list.get(), line.c_str());
    if (next) {
      (void)list.release();
      list.reset(next);
    }
    return next != nullptr;
  };
  bool has_content_type = false;
  bool has_accept = false;
  for (const Header& h : request.headers) {
    if (ascii_iequals(h.name, "content-type")) has_content_type = true;
    if (ascii_iequals(h.name, "accept")) has_accept = true;
    if (!add(h.value.empty() ? h.name + ";" : h.name + ": " + h.value))
      return err(Failure{"out of memory", false, 0, FailureKind::Other});
  }
  if (!has_content_type) add("Content-Type:");
  if (!has_accept) add("Accept:");
  add("Expect:");

  curl_easy_setopt(c, CURLOPT_SHARE, share->handle);
  curl_easy_setopt(c, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(c, CURLOPT_PATH_AS_IS, 1L);
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errbuf);
  curl_easy_setopt(c, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  curl_easy_setopt(c, CURLOPT_MAXCONNECTS, 512L);
  curl_easy_setopt(c, CURLOPT_TCP_NODELAY, 1L);

  // TLS: peer and host always verified.
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!options_.ca_file.empty()) curl_easy_setopt(c, CURLOPT_CAINFO, options_.ca_file.c_str());

  if (!options_.use_proxy) curl_easy_setopt(c, CURLOPT_NOPROXY, "*");

  // Redirects: at most max_redirects; https never goes to http; curl sends
  // a custom Authorization header only to the first request's origin
  // (host, port and scheme) since CURLOPT_UNRESTRICTED_AUTH is off.
  if (options_.follow_redirects) {
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, static_cast<long>(options_.max_redirects));
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, scheme == "https" ? "https" : "http,https");
    curl_easy_setopt(c, CURLOPT_UNRESTRICTED_AUTH, 0L);
  } else {
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
  }

  // Method and body.
  const std::string* body = request.body ? &*request.body : nullptr;
  static const std::string kEmpty;
  switch (request.method) {
    case Method::Get:
      if (body) curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, "GET");
      else curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
      break;
    case Method::Post:
      if (!body) body = &kEmpty;
      break;
    case Method::Put:
      curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, "PUT");
      if (!body) body = &kEmpty;
      break;
    case Method::Delete: curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, "DELETE"); break;
  }
  if (body) {
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body->size()));
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, body->data());
  }
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, list.get());

  // Time limits.
  if (request.total_timeout.count() > 0)
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(request.total_timeout.count()));
  if (request.connect_timeout.count() > 0)
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(request.connect_timeout.count()));
  if (request.stall_timeout.count() > 0) {
    // Our own watch (curl's low-speed check averages over a window and
    // notices a stall only seconds late).
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, on_progress);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, &ex);
  }

  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, &ex);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &ex);

  const auto started = std::chrono::steady_clock::now();
  CURLcode rc = curl_easy_perform(c);
  if (rc == CURLE_OK || (ex.stopped && rc == CURLE_WRITE_ERROR)) {
    if (!ex.head_done) {
      long status = 0;
      curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
      ex.response.status = status;
    }
    if (ex.stopped) ex.response.body.clear();
    return std::move(ex.response);
  }
  Failure f{failure_text(rc, errbuf), ex.head_done, ex.head_done ? ex.response.status : 0, kind_of(rc)};
  if (ex.stalled) {
    f.kind = FailureKind::Stalled;
    f.message = "Stalled: no data moved for " + std::to_string(request.stall_timeout.count()) + " seconds";
  } else if (ex.too_large) {
    f.kind = FailureKind::TooLarge;
    f.message = "the answer is larger than " + size_text(request.max_body);
  } else if (rc == CURLE_OPERATION_TIMEDOUT && request.total_timeout.count() > 0 &&
             std::chrono::steady_clock::now() - started + kClockSlack >= request.total_timeout) {
    // curl keeps its own clock, which may run a little behind ours; a connect
    // time-out is told apart by being much shorter than the whole deadline.
    f.kind = FailureKind::Deadline;
    f.message = "Deadline reached: the exchange took longer than " + duration_text(request.total_timeout);
  }
  return err(std::move(f));
}

}  // namespace kz::net
