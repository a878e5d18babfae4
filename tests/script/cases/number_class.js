// The Number class: conversion by call, wrapper objects, valueOf and the
// constants.
var texts = [" 12 ", "0x1F", "12abc", "", "   ", "-7", "+7", "1e3", "1.5", ".5", "5.", "Infinity", "-Infinity",
             "NaN", "0", "-0", "012", "1 2", "\t\n42\r\n"];
for (var i = 0; i < texts.length; i++) print(i, Number(texts[i]));
print(Number(), Number(true), Number(false), Number(null), Number(undefined), Number(3.25));
print(Number({valueOf: function () { return 9; }}), Number({}));
var n = new Number(5);
print(typeof n, n + 1, n.valueOf(), typeof n.valueOf(), n instanceof Number);
print(new Number().valueOf(), new Number("0x10").valueOf(), new Number(undefined).valueOf());
print(Number.prototype.valueOf.call(4), (7).valueOf(), 1 / new Number(-0).valueOf());
print(Number.MAX_VALUE === 1.7976931348623157e308, Number.POSITIVE_INFINITY, Number.NEGATIVE_INFINITY);
print(Number.NaN !== Number.NaN, typeof Number.NaN);
Number.MAX_VALUE = 1;
print(Number.MAX_VALUE === 1.7976931348623157e308);
try { Number.prototype.toString.call("x"); print("no error"); } catch (e) { print(e.name); }
