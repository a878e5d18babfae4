// The text and pattern idioms of proxy auto-config scripts written for
// browsers: host and URL parsing with indexOf, substring, split,
// toLowerCase, match and regular-expression tests after "!" and "return".
function hostOf(url) {
  var rest = url.substring(url.indexOf("://") + 3);
  var end = rest.search(/[\/?#]/);
  if (end >= 0) rest = rest.substring(0, end);
  var at = rest.lastIndexOf("@");
  if (at >= 0) rest = rest.substring(at + 1);
  return rest.split(":")[0].toLowerCase();
}
function isInternal(host) {
  return /(^|\.)corp\.example\.com$/.test(host) || host.indexOf(".") == -1 && !/^\d+$/.test(host);
}
function portOf(url) {
  var m = url.match(/^[a-z]+:\/\/(?:[^@\/]*@)?[^:\/]+:(\d+)/i);
  return m ? m[1] * 1 : (url.toLowerCase().indexOf("https:") == 0 ? 443 : 80);
}
function pick(url) {
  var host = hostOf(url);
  if (isInternal(host)) return "DIRECT";
  if (!/^(www|api)\./.test(host)) return "PROXY a:3128";
  return host.split(".").length > 3 ? "PROXY b:8080; DIRECT" : "PROXY c:80";
}
var urls = ["http://www.Example.com:8080/path?q=1", "https://intranet/", "http://user:pw@wiki.corp.example.com/x",
  "HTTP://API.example.org", "ftp://files.example.net:2121/pub", "http://10.0.0.1/", "http://www.a.b.example.com/#top",
  "http://evilcorp.example.com.attacker.test/", "https://corp.example.com"];
for (var i = 0; i < urls.length; i++) print(urls[i], hostOf(urls[i]), portOf(urls[i]), pick(urls[i]));
var list = "a.example.com, b.example.com ,c.example.com".split(/\s*,\s*/);
print(list.length, list[0], list[1], list[2]);
print("WWW.EXAMPLE.COM".toLowerCase().replace(/^www\./, ""), "10.1.2.3".split(".").length, "10.1.2.3".match(/^(\d+)\.(\d+)/)[2]);
