// expected: by hand
// The auto-config functions about host names and addresses (names resolve
// through the platform: only numeric addresses and localhost here).
print(isPlainHostName("web"), isPlainHostName("a.b"), isPlainHostName(""));
print(dnsDomainIs("web.a.corp", ".a.corp"), dnsDomainIs("x.a.corpus", ".a.corp"), dnsDomainIs("WEB.A.CORP", ".a.corp"));
print(dnsDomainIs("corp.example.com.evil.test", ".corp.example.com"), dnsDomainIs("a.b", ""), dnsDomainIs("b", "a.b"));
print(localHostOrDomainIs("web", "web.a.corp"), localHostOrDomainIs("web.a.corp", "web.a.corp"));
print(localHostOrDomainIs("web.a.corp", "web"), localHostOrDomainIs("we", "web.a.corp"), localHostOrDomainIs("web.b", "web.a.corp"));
print(dnsDomainLevels("a.b.c"), dnsDomainLevels("abc"), dnsDomainLevels(""));
print(isInNet("10.1.2.3", "10.1.0.0", "255.255.0.0"), isInNet("10.2.2.3", "10.1.0.0", "255.255.0.0"));
print(isInNet("127.0.0.1", "127.0.0.0", "255.0.0.0"), isInNet("localhost", "127.0.0.0", "255.0.0.0"));
print(isInNet("not an address!", "10.0.0.0", "255.0.0.0"));
print(dnsResolve("127.0.0.2"), dnsResolve("2130706433"), myIpAddress(), isResolvable("localhost"), isResolvable("10.0.0.1"));
