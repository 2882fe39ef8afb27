#include "platform/http/http.hpp"

#include <gtest/gtest.h>

#include <map>

#include "platform/http/url.hpp"

namespace platform::http {
namespace {

// A body that records, beyond its own lifetime, whether it was closed.
class TrackedBody final : public io::ReadCloser {
 public:
  TrackedBody(std::string data, std::shared_ptr<bool> closed)
      : reader_(std::move(data)), closed_(std::move(closed)) {}
  Result<std::size_t> Read(std::span<char> buf) override { return reader_.Read(buf); }
  void Close() override { *closed_ = true; }

 private:
  io::StringReader reader_;
  std::shared_ptr<bool> closed_;
};

// Answers from a table of URL -> (status, Location) and records what it was
// asked and whether each body was closed.
class ScriptedTransport final : public Transport {
 public:
  struct Answer {
    int status = 200;
    std::string location;
    std::string body;
  };
  std::map<std::string, Answer> answers;
  std::vector<std::string> sent;              // "METHOD url"
  std::vector<std::shared_ptr<bool>> closed;  // one per answer
  std::optional<Error> failure;

  Result<Response> RoundTrip(const Request& request) override {
    sent.push_back(request.method + " " + request.url);
    if (failure) return std::unexpected(*failure);
    auto it = answers.find(request.url);
    Answer answer = it != answers.end() ? it->second : Answer{404, "", "missing"};
    Response response;
    response.status = answer.status;
    if (!answer.location.empty()) response.headers.Add("Location", answer.location);
    closed.push_back(std::make_shared<bool>(false));
    response.body = std::make_unique<TrackedBody>(answer.body, closed.back());
    return response;
  }
};

Request Get(const std::string& url, const std::string& method = "GET") {
  auto request = NewRequest(Context::Background(), method, url);
  EXPECT_TRUE(request) << request.error().message;
  return *request;
}

TEST(Headers, NamesIgnoreCaseAndKeepArrivalOrder) {
  Headers h;
  h.Add("Set-Cookie", "a=1");
  h.Add("content-type", "text/html");
  h.Add("SET-COOKIE", "b=2");
  EXPECT_EQ(h.Get("Content-Type"), "text/html");
  EXPECT_EQ(h.Get("set-cookie"), "a=1");
  EXPECT_EQ(h.Values("Set-cookie"), (std::vector<std::string>{"a=1", "b=2"}));
  EXPECT_TRUE(h.Has("CONTENT-TYPE"));
  EXPECT_EQ(h.Get("X-Missing"), "");

  h.Set("set-cookie", "c=3");
  EXPECT_EQ(h.Values("Set-Cookie"), (std::vector<std::string>{"c=3"}));
  h.Del("Content-type");
  EXPECT_FALSE(h.Has("content-type"));
  ASSERT_EQ(h.Entries().size(), 1u);
}

TEST(NewRequest, RejectsWhatIsNotAnAbsoluteURL) {
  struct Case {
    std::string url;
    std::string error;
  } cases[] = {
      {"::bad", R"(parse "::bad": missing protocol scheme)"},
      {"", R"(parse "": empty url)"},
      {"/just/a/path", R"(parse "/just/a/path": missing protocol scheme)"},
      {"http://[::1/", R"(parse "http://[::1/": invalid URL syntax at offset 11)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    auto request = NewRequest(Context::Background(), "GET", c.url);
    ASSERT_FALSE(request);
    EXPECT_EQ(request.error().message, c.error);
  }
}

TEST(NewRequest, EscapesBytesThatMayNotAppearInAURL) {
  auto request = NewRequest(Context::Background(), "GET", "https://example.com/a b/caf\xc3\xa9?q=\"x\"");
  ASSERT_TRUE(request);
  EXPECT_EQ(request->url, "https://example.com/a%20b/caf%C3%A9?q=%22x%22");
  EXPECT_EQ(request->method, "GET");
}

TEST(RedactURL, HidesThePasswordAsTheParserReadsIt) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"http://alice:two words@host/", "http://alice:xxxxx@host/"},
      {"http://alice:q\"uote@host/p?a=\"b\"", "http://alice:xxxxx@host/p?a=\"b\""},
      {"http://alice:p%40ss@host:8080/", "http://alice:xxxxx@host:8080/"},
      {"http://alice:p\xc3\xa4ss\xe2\x82\xac@h\xc3\xb6st/caf\xc3\xa9",
       "http://alice:xxxxx@h\xc3\xb6st/caf\xc3\xa9"},
      {"https://alice:@host/", "https://alice:xxxxx@host/"},
      {"https://alice:a:b@host/", "https://alice:xxxxx@host/"},
      // Addresses the parser refuses keep nothing after the first ":" of
      // the user information up to the authority's last "@".
      {"http://alice:p@ss@host/x", "http://alice:xxxxx@host/x"},
      {"http://alice:two words@host:port/", "http://alice:xxxxx@host:port/"},
      {"http://user:secret@[bad/x", "http://user:xxxxx@[bad/x"},
      // Nothing to hide.
      {"http://alice@host/", "http://alice@host/"},
      {"http://host/a:b@c", "http://host/a:b@c"},
      {"http://host?q=a:b@c", "http://host?q=a:b@c"},
      {"not a url: a@b", "not a url: a@b"},
      {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(RedactURL(c.in), c.out);
  }
}

TEST(ResolveReference, FollowsRFC3986) {
  struct Case {
    std::string ref;
    std::string want;
  } cases[] = {
      {"next", "http://h/a/next"},
      {"../up?x=1", "http://h/up?x=1"},
      {"/root", "http://h/root"},
      {"//other.example/p", "http://other.example/p"},
      {"https://elsewhere/", "https://elsewhere/"},
      {"#frag", "http://h/a/b?q#frag"},
      {"?only=query", "http://h/a/b?only=query"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ref);
    auto got = ResolveReference("http://h/a/b?q", c.ref);
    ASSERT_TRUE(got) << got.error().message;
    EXPECT_EQ(*got, c.want);
  }
}

TEST(Client, FollowsRedirectsAndClosesEachIntermediateBody) {
  auto transport = std::make_shared<ScriptedTransport>();
  transport->answers = {
      {"http://h/start", {301, "next?x=1", "moved"}},
      {"http://h/next?x=1", {302, "https://other.example/final", ""}},
      {"https://other.example/final", {200, "", "done"}},
  };
  Client client(transport);
  auto response = client.Do(Get("http://h/start"));
  ASSERT_TRUE(response) << response.error().message;
  EXPECT_EQ(response->status, 200);
  EXPECT_EQ(response->url, "https://other.example/final");
  EXPECT_EQ(io::ReadAll(*response->body).value(), "done");
  EXPECT_EQ(transport->sent, (std::vector<std::string>{"GET http://h/start", "GET http://h/next?x=1",
                                                       "GET https://other.example/final"}));
  ASSERT_EQ(transport->closed.size(), 3u);
  EXPECT_TRUE(*transport->closed[0]);
  EXPECT_TRUE(*transport->closed[1]);
  EXPECT_FALSE(*transport->closed[2]);
}

TEST(Client, ChangesTheMethodAsBrowsersDo) {
  struct Case {
    std::string method;
    int status;
    std::string then;
  } cases[] = {
      {"POST", 301, "GET"},  {"POST", 302, "GET"},  {"POST", 303, "GET"},  {"PUT", 303, "GET"},
      {"HEAD", 303, "HEAD"}, {"POST", 307, "POST"}, {"POST", 308, "POST"}, {"PUT", 302, "PUT"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.method + " " + std::to_string(c.status));
    auto transport = std::make_shared<ScriptedTransport>();
    transport->answers = {{"http://h/a", {c.status, "/b", ""}}, {"http://h/b", {200, "", ""}}};
    ASSERT_TRUE(Client(transport).Do(Get("http://h/a", c.method)));
    EXPECT_EQ(transport->sent.back(), c.then + " http://h/b");
  }
}

TEST(Client, ReturnsARedirectWithoutLocationAsItCame) {
  auto transport = std::make_shared<ScriptedTransport>();
  transport->answers = {{"http://h/a", {302, "", "no location"}}};
  auto response = Client(transport).Do(Get("http://h/a"));
  ASSERT_TRUE(response);
  EXPECT_EQ(response->status, 302);
  EXPECT_EQ(transport->sent.size(), 1u);
}

TEST(Client, StopsAfterTenRedirects) {
  auto transport = std::make_shared<ScriptedTransport>();
  for (int i = 0; i <= 11; ++i) {
    transport->answers["http://h/" + std::to_string(i)] = {302, "/" + std::to_string(i + 1), ""};
  }
  auto response = Client(transport).Do(Get("http://h/0"));
  ASSERT_FALSE(response);
  EXPECT_EQ(response.error().message, R"(Get "http://h/11": stopped after 10 redirects)");
  EXPECT_TRUE(Is(response.error(), ErrorKind::too_many_redirects));
  EXPECT_EQ(transport->sent.size(), 11u);  // the first request and ten redirects

  transport->answers["http://h/10"] = {200, "", "ok"};
  transport->sent.clear();
  EXPECT_TRUE(Client(transport).Do(Get("http://h/0")));
}

TEST(Client, RefusesRedirectsToOtherSchemes) {
  auto transport = std::make_shared<ScriptedTransport>();
  transport->answers = {{"http://h/a", {302, "file:///etc/passwd", ""}}};
  auto response = Client(transport).Do(Get("http://h/a"));
  ASSERT_FALSE(response);
  EXPECT_EQ(response.error().message, R"(Get "file:///etc/passwd": unsupported protocol scheme "file")");
  EXPECT_TRUE(Is(response.error(), ErrorKind::unsupported_protocol));
  EXPECT_EQ(transport->sent.size(), 1u);
}

TEST(Client, ReportsTransportErrorsInItsOwnForm) {
  auto transport = std::make_shared<ScriptedTransport>();
  transport->failure = MakeError("x509: self-signed certificate", ErrorKind::untrusted_certificate);
  struct Case {
    std::string method;
    std::string url;
    std::string error;
  } cases[] = {
      {"GET", "http://h/x", R"(Get "http://h/x": x509: self-signed certificate)"},
      {"POST", "https://h/", R"(Post "https://h/": x509: self-signed certificate)"},
      {"GET", "http://user:secret@h/", R"(Get "http://user:xxxxx@h/": x509: self-signed certificate)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    auto response = Client(transport).Do(Get(c.url, c.method));
    ASSERT_FALSE(response);
    EXPECT_EQ(response.error().message, c.error);
    EXPECT_TRUE(Is(response.error(), ErrorKind::untrusted_certificate));
  }
}

TEST(Client, DoesNotSendOnAnEndedContext) {
  auto transport = std::make_shared<ScriptedTransport>();
  Context ctx = Context::WithCancel();
  ctx.Cancel();
  auto request = NewRequest(ctx, "GET", "http://h/");
  auto response = Client(transport).Do(*request);
  ASSERT_FALSE(response);
  EXPECT_EQ(response.error().message, R"(Get "http://h/": context canceled)");
  EXPECT_TRUE(Is(response.error(), ErrorKind::canceled));
  EXPECT_TRUE(transport->sent.empty());
}

TEST(DefaultClient, HoldsWhatWasSet) {
  auto client = std::make_shared<Client>(std::make_shared<ScriptedTransport>());
  SetDefaultClient(client);
  EXPECT_EQ(DefaultClient(), client);
  SetDefaultClient(nullptr);
  EXPECT_EQ(DefaultClient(), nullptr);
}

TEST(StatusText, GivesTheRegisteredReasonPhrase) {
  struct Case {
    int code;
    std::string_view text;
  } cases[] = {
      {200, "OK"},
      {301, "Moved Permanently"},
      {304, "Not Modified"},
      {404, "Not Found"},
      {429, "Too Many Requests"},
      {451, "Unavailable For Legal Reasons"},
      {501, "Not Implemented"},
      {503, "Service Unavailable"},
      {306, ""},
      {599, ""},
      {0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(StatusText(c.code), c.text);
  }
}

}  // namespace
}  // namespace platform::http
