#ifndef ZORVANEX_PLATFORM_REPOSRES_ZR_METADATA_DOCUMENT_H_
#define ZORVANEX_PLATFORM_REPOSRES_ZR_METADATA_DOCUMENT_H_

// The documents repository objects are exported to and imported from.
//
// A document is a graph of typed, named objects. Each object has text properties (kept in the
// order they were first set) and named lists of other objects of the same document. A list holds
// references: one object may sit in several lists and several documents' worth of structure costs
// no recursion to write or read.
//
// Everything lives in a serialization context. The context owns every object it made or read
// (they stay valid until reset() or release()), a registry of keyed objects (getObject), the
// target records an import leaves on objects (what each became in the repository), the object
// info of the current export or import, and the action-log sink (not owned).
//
// One context serves one caller at a time; nothing here takes a lock. Objects are never released
// on their own: only their context frees them. Lists handed out by getChildList are the caller's
// and end with their release().
//
// The document text (our own XML, UTF-8):
//   <zorvanexdocument class="RepositoryMetadataDocument" version="1" root="1"
//                     objecttype="Rule" objectpath="Reports/rule 1">
//     <object id="1" type="Rule" name="6f1c...">
//       <property name="RU_ID">5</property>
//       <list name="Fields"><item ref="2"/></list>
//     </object>
//     <object id="2" type="Field" name="..."> ... </object>
//   </zorvanexdocument>
// Every object the context holds is written, the root first, then the others in the order they
// were made. An export of many objects may have them written as it finishes them (writeAhead,
// finishObject): each finished object's element is written then and what it holds freed, and
// serialize puts the written elements in their places, so the text is the same either way. A text
// XML 1.0 cannot carry (control characters, bytes that are not UTF-8) is written base64 on an
// element marked encoding="base64", which then applies to all of that element's texts (an object's
// type and name; a property's name and value; a list's name; the document element's objecttype and
// objectpath).

#include <cstddef>

#include "zorvanex/zr_action_event.h"
#include "zorvanex/zrb_string.h"

class RepositoryMetadataObject;

// A walk over one child list: next() positions on the first child at its first call, then on
// the following ones; false at the end. The list reads the objects present when it was made.
class RepositoryMetadataObjectList {
 public:
  virtual bool next() = 0;
  // The child next() positioned on; null before the first next() and after the end. Owned by
  // the context.
  virtual RepositoryMetadataObject* current() = 0;
  // Ends the walk (the objects stay).
  virtual void release() = 0;

 protected:
  ~RepositoryMetadataObjectList() = default;
};

// One object of a document. Names and values are any UTF-8 text (a null text is kept as empty).
class RepositoryMetadataObject {
 public:
  // Sets a property; a property set again keeps its place and takes the new value.
  virtual void setProperty(const ZrbString& name, const ZrbString& value) = 0;
  // Room for count properties in all, made at once, for a caller about to set that many (a row's
  // columns): the object then holds no more room than they need. Changes nothing else.
  virtual void reserveProperties(size_t count) = 0;
  // The property's text (empty when it was set empty). False, value untouched, when absent.
  virtual bool getProperty(const ZrbString& name, ZrbString& value) = 0;
  // The property read as a number or flag. False, value untouched, when the property is absent,
  // empty or does not read whole as that type: integers in int range (blanks around allowed),
  // reals as the C locale writes them, flags as 1/0 or true/false (any case).
  virtual bool getIntProperty(const ZrbString& name, int& value) = 0;
  virtual bool getDoubleProperty(const ZrbString& name, double& value) = 0;
  virtual bool getBoolProperty(const ZrbString& name, bool& value) = 0;
  // Appends child to the named list (made on first use). A null child, a child of another
  // context, or a child the list already holds changes nothing.
  virtual void addChild(const ZrbString& listName, RepositoryMetadataObject* child) = 0;
  // A new walk over the named list, owned by the caller; null when the object has no such list.
  virtual RepositoryMetadataObjectList* getChildList(const ZrbString& listName) = 0;
  virtual ZrbString getName() = 0;
  virtual void setName(const ZrbString& name) = 0;
  virtual ZrbString getTypeName() = 0;

 protected:
  ~RepositoryMetadataObject() = default;
};

// The largest document text deserialize reads (checked before parsing): 256 MB.
inline constexpr size_t kMetadataDocumentMaxBytes = size_t{256} << 20;
// The longest single text (a value or a name, as written, so after base64) a document carries:
// the XML parser reads no longer text.
inline constexpr size_t kMetadataDocumentMaxTextBytes = 10000000;

// Replaces the document size limit deserialize applies (for tests that reach the refusal without
// a 256 MB text) and gives the previous one. Process-wide.
size_t setMetadataDocumentMaxBytes(size_t limit);

class RepositoryMetadataSerializationContext {
 public:
  // A new object of that type and name. Null when the type is empty (a document cannot carry an
  // object without a type) or memory ran out.
  virtual RepositoryMetadataObject* createObject(const ZrbString& typeName,
                                                 const ZrbString& name) = 0;
  // The object of that type whose property keyProperty is keyText, one per (type, property,
  // text) for the context's life: a registered one; else, once a document was read, the first
  // object of that document of the type whose property equals keyText (then registered);
  // else a new object named by a fresh UUID with the property set (registered). So an import
  // finds the objects an export keyed, and also those it wrote fresh with the key as a property.
  // Null for an empty type or property name, or when memory ran out.
  virtual RepositoryMetadataObject* getObject(const ZrbString& typeName,
                                              const ZrbString& keyProperty,
                                              const ZrbString& keyText) = 0;
  // Frees the context and every object it holds; the sink is not released.
  virtual void release() = 0;
  // Writes every object of the context, root first, into exportTarget (replaced whole);
  // indented: one element a line, else compact (after writeAhead: the layout given there, in
  // which the finished objects were written). False, exportTarget untouched, with a catalogue
  // message in error (and as an action-log line at level 0): root null or another context's
  // (RL1731), a text above kMetadataDocumentMaxTextBytes as written (RL1730, naming it), which
  // could never be read back, or a finished object changed afterwards (RL1733). The elements
  // written ahead stay with the context until reset(), so serialize may be called again.
  virtual bool serialize(RepositoryMetadataObject* root, ZrbString& exportTarget, ZrbString& error,
                         bool indented) = 0;
  // As serialize, for the context's last use before reset(): each stretch of text written ahead
  // is freed as soon as its elements are in exportTarget, so a large export does not hold its text
  // twice. Whatever the result, the context is then reset (as by reset()).
  virtual bool serializeLast(RepositoryMetadataObject* root, ZrbString& exportTarget,
                             ZrbString& error, bool indented) = 0;
  // From now until reset(), finishObject writes an object's element at once, in this layout
  // (indented as serialize's indented).
  virtual void writeAhead(bool indented) = 0;
  // The caller is done with object: it sets no property, name or list of it again. After
  // writeAhead, its element is written now and its properties, name and lists are freed (reads
  // of them then find nothing, and a walk over one of its lists must have ended; the pointer
  // stays valid, for lists to take it as a child, until reset()). A text serialize would refuse
  // leaves the object as it is, for serialize to report. Without writeAhead, for null, another
  // context's object or one written already: nothing. A change made to a written object afterwards
  // fails the next serialize (RL1733).
  virtual void finishObject(RepositoryMetadataObject* object) = 0;
  // Reads a document written by serialize and adds its objects to the context; the root object
  // or null. A refused document adds nothing: error receives the catalogue message and the action
  // log one line at level 0. Refused: a text above the size limit (RL1721, before parsing), text
  // that is not well-formed XML, holds a document type declaration or an entity, or meets the
  // parser's limits (10 MB in one text, nesting depth) (RL1720 with the reason), another root
  // element or class (RL1722), another version (RL1723), no root object (RL1724), two objects of
  // one id (RL1725), an object without a type (RL1726), a reference to no object (RL1727), a text
  // marked base64 that is not (RL1728), an element out of place (RL1729) or without the
  // attribute it needs (RL1686).
  virtual RepositoryMetadataObject* deserialize(const ZrbString& document, ZrbString& error) = 0;
  // Target records: what an imported object became in the repository, under a name
  // ("TARGETUUID", "TARGETID"). Never written to a document. False for a null object or one of
  // another context. The getters give false, value untouched, when nothing was recorded; callers
  // preset -1 and read a negative id as "not imported yet".
  virtual bool setTargetString(RepositoryMetadataObject* object, const ZrbString& name,
                               const ZrbString& value) = 0;
  virtual bool setTargetId(RepositoryMetadataObject* object, const ZrbString& name, int id) = 0;
  virtual bool getTargetString(RepositoryMetadataObject* object, const ZrbString& name,
                               ZrbString& value) = 0;
  virtual bool getTargetId(RepositoryMetadataObject* object, const ZrbString& name, int& id) = 0;
  // The first typed read (getIntProperty, getDoubleProperty, getBoolProperty) since reset() that
  // found its property present and not empty but unreadable as that type ("abc" as an integer,
  // "1e999" as a real): the object's type and name, the property and its text. False when no
  // read met such a property. An importer that took the read's preset would store a value the
  // document does not hold, so importers check this before they commit.
  virtual bool getUnreadableProperty(ZrbString& objectType, ZrbString& objectName,
                                     ZrbString& property, ZrbString& value) = 0;
  // Forgets everything of the previous operation: objects (pointers to them become invalid),
  // registry, target records, object info and the sink.
  virtual void reset() = 0;
  // The object the current operation is about: written into the document's header, and the
  // source of the action-log lines (the path, or the type while the path is empty).
  virtual void setObjectInfo(const ZrbString& objectPath, const ZrbString& typeName) = 0;
  // The action-log sink (not owned; null: lines are dropped). It must outlive its use here.
  virtual void setActionEvent(RepositoryActionEvent* sink) = 0;
  // One action-log line: level 0 error, 1 warning, 2 information, 3 debug; passed to the sink's
  // logEvent, whose exceptions are caught.
  virtual void addMessage(int level, const ZrbString& text) = 0;
  // Whether addMessage passes lines on (a sink is set): a caller with a line per object can
  // leave its text unmade when nobody reads it.
  virtual bool hasActionSink() const = 0;

 protected:
  ~RepositoryMetadataSerializationContext() = default;
};

// A new, empty context owned by the caller, who ends it with release(); null when memory ran
// out.
RepositoryMetadataSerializationContext* createRepositoryMetadataSerializationContext();

#endif  // ZORVANEX_PLATFORM_REPOSRES_ZR_METADATA_DOCUMENT_H_
