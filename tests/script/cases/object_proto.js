// expected: by hand
// __proto__, __count__ and __class__; a prototype chain may never loop.
var p = {inherited: 1};
var o = {};
print(o.__proto__ === Object.prototype, Object.prototype.__proto__);
o.__proto__ = p;
print(o.inherited, p.isPrototypeOf(o), o.__proto__ === p);
var a = {}, b = {};
b.__proto__ = a;
try { a.__proto__ = b; } catch (e) { print(e.name); }
try { a.__proto__ = a; } catch (e) { print(e.name); }
print(a.__proto__ === Object.prototype, b.__proto__ === a);
var c = {};
c.__proto__ = b;
try { a.__proto__ = c; } catch (e) { print(e.name); }
print(({x: 1, y: 2}).__count__, ({}).__count__);
function C() { this.k = 1; }
C.prototype.j = 2;
print(new C().__count__);
print(o.__class__, [].__class__, (function () {}).__class__);
print(o.isPrototypeOf(o), p.isPrototypeOf(p));
print(o.toLocaleString(), [].toLocaleString === [].toString);
o.__proto__ = 5;
print(o.inherited, o.__proto__);
