// JavaScript versions of the auto-config functions the benchmark's script
// calls, as the component answers them (dnsDomainIs a suffix test, ignoring
// ASCII case; localHostOrDomainIs the host itself or its first label), and
// shExpMatch as the component's prelude defines it. For node, which has
// neither; the benchmark's script asks no name lookups.
function isPlainHostName(host) { return String(host).indexOf(".") < 0; }
function dnsDomainIs(host, domain) {
  host = String(host).toLowerCase(); domain = String(domain).toLowerCase();
  return domain.length <= host.length && host.substring(host.length - domain.length) == domain;
}
function localHostOrDomainIs(host, hostdom) {
  host = String(host); hostdom = String(hostdom);
  if (host.toLowerCase() == hostdom.toLowerCase()) return true;
  if (host.indexOf(".") >= 0 || hostdom.length <= host.length) return false;
  return hostdom.charAt(host.length) == "." && hostdom.substring(0, host.length).toLowerCase() == host.toLowerCase();
}
function dnsDomainLevels(host) { return String(host).split(".").length - 1; }
function shExpMatch(str, shexp) {
  var pattern = "^", i, c;
  shexp = String(shexp);
  for (i = 0; i < shexp.length; i++) {
    c = shexp.charAt(i);
    if (c == "*") pattern += ".*";
    else if (c == "?") pattern += ".";
    else if ("\\^$.|+()[]{}/".indexOf(c) >= 0) pattern += "\\" + c;
    else pattern += c;
  }
  return new RegExp(pattern + "$").test(String(str));
}
