// Values that hold live objects and references: the object constructors and
// setters, a live object's class text, role number and native data, and
// reading and writing through unresolved and resolved references.
#include <gtest/gtest.h>

#include "../objects/ObjectTestEngine.h"

namespace {

// Follows a value through the states in which it can refer to an object: holding it live, detached
// to class text and role, or naming one of its properties through a reference. A reference starts
// as an object plus an atom and, once resolved, holds the property found, which may belong to a
// prototype. Reading searches the prototype chain, while writing always ends in an own property of
// the referenced object. Objects come from newObject(), and engine supplies the lookup of detached
// objects and the list of errors.
class ObjectValueTest : public ObjectSteps {};

TEST_F(ObjectValueTest, ObjectConstructorsAndSetters) {
  sObject* o = newObject();
  sXValue byReference(*o);
  sXValue byPointer(o);
  // The cast picks the object pointer constructor; a null pointer gives a null value, not an
  // object value without an object.
  sXValue fromNull(static_cast<sObject*>(nullptr));
  EXPECT_TRUE(byReference.isObject());
  EXPECT_EQ(o, byReference.getObject());
  EXPECT_TRUE(byPointer.equals(byReference));
  EXPECT_TRUE(fromNull.isNull());
  sValue v(3);
  v.setObject(nullptr);
  EXPECT_TRUE(v.isNull());
  v.setObjectUnchecked(o);
  EXPECT_EQ(o, v.getObject());
  sXValue other(newObject());
  EXPECT_FALSE(other.equals(v)) << "live objects are equal only when the same";
}

TEST_F(ObjectValueTest, LiveObjectConvertsThroughItsClassAndRole) {
  sObject* o = newObject();
  o->setClassName(atom(u"Widget"));
  o->setRole(12);
  sXValue v(o);
  EXPECT_EQ("Widget", show(v.asString()));
  EXPECT_EQ(12, v.toNumber());
  EXPECT_EQ(12, v.toInteger());
  // The role 12 comes back although the range ends at 5; a clamped result would be 5.
  EXPECT_EQ(12, v.toClampedInteger(0, 5)) << "objects are not clamped";
  EXPECT_EQ(12, v.getRole());
  EXPECT_TRUE(v.toBoolean());
  sXValue plain(newObject());
  EXPECT_EQ("Object", show(plain.asString()));
  // Live objects are ordered by class text, and "W" sorts after "O".
  EXPECT_GT(v.compare(plain), 0) << "\"Widget\" after \"Object\"";
  EXPECT_EQ(0, sXValue(o).compare(v));
  // The conversion replaces the object by its text, so the value no longer refers to it.
  v.convertTo(vtString);
  EXPECT_EQ("Widget", show(v.getText()));
  EXPECT_EQ(nullptr, v.getObject());
}

TEST_F(ObjectValueTest, NativeDataGoesToTheLiveObject) {
  sObject* o = newObject();
  sXValue v(o);
  sValue* instance = new sValue(1);
  // The value only passes the instance on to the object, so both getters below return the same
  // pointer.
  v.setNativeData(instance);
  EXPECT_EQ(instance, o->getNativeData());
  EXPECT_EQ(instance, v.getNativeData());
  sValue detached(0, sUniString(u"Thing"), instance);
  EXPECT_EQ(instance, detached.getNativeData()) << "a detached value borrows";
  detached.setNativeData(nullptr);
  EXPECT_EQ(instance, o->getNativeData()) << "replacing a borrowed instance deletes nothing";
}

TEST_F(ObjectValueTest, DetachingALiveObjectKeepsItsRoleAndClassText) {
  sObject* o = newObject();
  o->setClassName(atom(u"Widget"));
  o->setRole(4);
  o->setNativeData(new sValue(1));
  sXValue named(o);
  // Called for its effect, not its result: it leaves the class text in the value. Without it
  // detachObject has no name to keep and yields null, as the unnamed value at the end shows.
  named.asString();
  named.detachObject();
  EXPECT_TRUE(named.isObject());
  EXPECT_EQ(nullptr, named.getObject());
  EXPECT_EQ(4, named.getRole());
  EXPECT_EQ("Widget", show(named.getText()));
  EXPECT_EQ(nullptr, named.getNativeData()) << "the instance goes with its object";
  engine->resolveObjectValue(named, false);
  EXPECT_EQ(o, named.getObject()) << "found again by class and role";
  sXValue unnamed(o);
  unnamed.detachObject();
  EXPECT_TRUE(unnamed.isNull());
}

TEST_F(ObjectValueTest, UnresolvedReferenceResolvesThroughPrototypes) {
  sObject* proto = newObject();
  sObject* o = newObject();
  o->setPrototype(proto);
  sProperty* p = proto->addProperty(atom(u"x"), sValue(5), 0);
  sXValue ref;
  ref.setUnresolvedReference(o, atom(u"x"));
  EXPECT_EQ(atom(u"x"), ref.getReferenceAtom());
  EXPECT_EQ(p, ref.resolveReference());
  EXPECT_EQ(vtResolvedReference, ref.getType());
  EXPECT_EQ(p, ref.getReferenceProperty());
  // The reference keeps the object it was set on, even though the property was found on proto.
  EXPECT_EQ(o, ref.getObject());
  sXValue missing;
  missing.setUnresolvedReference(o, atom(u"nope"));
  // A failed search leaves the reference unresolved.
  EXPECT_EQ(nullptr, missing.resolveReference());
  EXPECT_EQ(vtUnresolvedReference, missing.getType());
}

TEST_F(ObjectValueTest, DereferenceReadsTheReference) {
  sObject* o = newObject();
  sProperty* p = o->addProperty(atom(u"x"), sValue(7), 0);
  struct Case {
    bool resolved;
    const sUniChar* name;
    const char* text;
  };
  // The last row names a property that does not exist: the read gives undefined, and the check
  // after the loop shows it reports no error.
  const Case cases[] = {{true, u"x", "7"}, {false, u"x", "7"}, {false, u"absent", "undefined"}};
  for (const Case& c : cases) {
    sXValue ref;
    if (c.resolved)
      ref.setResolvedReference(o, p);
    else
      ref.setUnresolvedReference(o, atom(c.name));
    ref.dereference();
    EXPECT_FALSE(ref.isReference());
    EXPECT_EQ(c.text, show(ref.asString()));
  }
  sXValue plain(4);
  plain.dereference();
  EXPECT_EQ(4, plain.toNumber()) << "other values stay";
  EXPECT_TRUE(engine->errors.empty());
}

TEST_F(ObjectValueTest, PutReferencedWritesAndResolves) {
  sObject* proto = newObject();
  sObject* o = newObject();
  o->setPrototype(proto);
  proto->addProperty(atom(u"shared"), sValue(1), 0);
  // Unresolved: put on the object itself, then a resolved reference.
  sXValue ref;
  ref.setUnresolvedReference(o, atom(u"shared"));
  // The write makes an own "shared" on o that hides the inherited one; proto keeps its 1.
  ref.putReferenced(sValue(2));
  ASSERT_EQ(vtResolvedReference, ref.getType());
  EXPECT_EQ(o, ref.getReferenceProperty()->owner);
  sXValue read;
  proto->get(atom(u"shared"), read);
  EXPECT_EQ(1, read.toNumber()) << "the prototype is not searched";
  // Resolved to an inherited property: written as an own copy.
  sProperty* inherited = proto->addProperty(atom(u"up"), sValue(1), 0);
  sXValue up;
  up.setResolvedReference(o, inherited);
  // Writing straight into the resolved property would change proto for every object that inherits
  // from it. Instead o gets its own "up" with 9, and the reference moves to that new property.
  up.putReferenced(sValue(9));
  EXPECT_NE(inherited, up.getReferenceProperty());
  EXPECT_EQ(o, up.getReferenceProperty()->owner);
  o->get(atom(u"up"), read);
  EXPECT_EQ(9, read.toNumber());
  proto->get(atom(u"up"), read);
  EXPECT_EQ(1, read.toNumber());
  // Writing twice through an unresolved reference never makes two properties.
  sXValue again;
  again.setUnresolvedReference(o, atom(u"shared"));
  again.putReferenced(sValue(3));
  // The own properties are "shared" and "up"; the second write to "shared" reused the existing
  // one.
  EXPECT_EQ(2, o->propertyCount());
}

TEST_F(ObjectValueTest, AtomOfALiveObjectValueHoldsNoPointer) {
  sObject* o = newObject();
  o->setClassName(atom(u"Gizmo"));
  // The object is interned through its class text, so it finds the atom of "Gizmo". A pointer kept
  // in the table could outlive the object, which is why the stored value must hold none.
  int32_t a = sDataPool::instance().internValue(sXValue(o));
  EXPECT_EQ(atom(u"Gizmo"), a);
  EXPECT_EQ(nullptr, sDataPool::instance().getValue(a).getObject());
}

}  // namespace
