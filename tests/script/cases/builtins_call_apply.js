// Built-in functions called through call and apply get their object
// arguments unconverted, and still read them through valueOf.
var v = {valueOf: function () { return -4.5; }};
var sixteen = {valueOf: function () { return 16; }};
print(Math.abs.call(null, v), Math.max.apply(null, [1, v, -9]), Math.floor.apply(Math, [v]));
print(isNaN.call(null, {valueOf: function () { return 1; }}), isFinite.apply(null, [v]));
print(Number.call(null, v), (255).toString.call(255, sixteen), (1.25).toFixed.call(1.25, {valueOf: function () { return 1; }}));
print(Math.pow.call(null, sixteen, {valueOf: function () { return 0.5; }}), parseInt.call(null, "ff", sixteen));
