// expected: by hand
// toSource and the Korrath names of Boolean.
print((true).toSource(), new Boolean(0).toSource(), Boolean.prototype.toSource.call(false));
print(true.tostring(), false.valueof(), true.tosource());
