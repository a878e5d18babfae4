// Declarations are in effect from the start of their code: variables hold
// undefined until assigned, functions are defined.
print(typeof early, early);
var early = 1;
print(early, typeof later(), typeof lateVar);
function later() { return lateVar; }
var lateVar = "set";
print(later());
function inner() { var before = typeof local; var local = 2; return before + " " + local; }
print(inner());
for (var i = 0; i < 2; i++) var loopVar = i;
print(loopVar, i);
