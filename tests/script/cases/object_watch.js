// expected: by hand
// watch and unwatch: a handler sees every assignment of the name and may
// replace the value stored; names created later are watched too.
var o = {p: 1};
var log = "";
o.watch("p", function (name, old, now) { log += name + ":" + old + ">" + now + ";"; });
o.p = 2;
print(log, o.p);
o.watch("p", function (name, old, now) { return now * 10; });
o.p = 3;
print(o.p);
o.watch("p", function () { return 0; });
o.p = 4;
print(o.p);
o.unwatch("p");
o.p = 5;
print(o.p, o.propertyIsEnumerable("p"), o.hasOwnProperty("p"));
o.watch("q", function (n, old, now) { return "w" + now; });
o.q = 1;
print(o.q);
var self = {};
self.watch("v", function (n, old, now) { return this === self; });
self.v = 1;
print(self.v);
var d = {x: 1};
d.watch("x", function (n, old, now) { delete d.x; return now; });
d.x = 2;
print(d.x, "x" in d);
d.x = 3;
print(d.x, "x" in d);
d.unwatch("x");
d.x = 4;
print(d.x);
try { o.watch("p", 5); } catch (e) { print(e.name); }
var proto = {z: 1};
var child = {};
child.__proto__ = proto;
child.watch("z", function (n, old, now) { return now + 1; });
child.z = 10;
print(child.z, proto.z);
