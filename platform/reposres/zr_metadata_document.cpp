#include "platform/reposres/zr_metadata_document.h"

#include <sys/mman.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <memory_resource>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/base/zrb_base64.h"
#include "platform/base/zrb_format.h"
#include "platform/base/zrb_uuid.h"
#include "platform/messages/zrb_messages.h"
#include "platform/xml/zr_dom.h"
#include "platform/xml/zr_xml_stream.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define ZR_ARENA_POISON(start, bytes) ASAN_POISON_MEMORY_REGION(start, bytes)
#define ZR_ARENA_UNPOISON(start, bytes) ASAN_UNPOISON_MEMORY_REGION(start, bytes)
#else
#define ZR_ARENA_POISON(start, bytes) ((void)(start), (void)(bytes))
#define ZR_ARENA_UNPOISON(start, bytes) ((void)(start), (void)(bytes))
#endif

namespace {

constexpr std::string_view kDocumentElement = "zorvanexdocument";
constexpr std::string_view kDocumentClass = "RepositoryMetadataDocument";
constexpr int kDocumentVersion = 1;
constexpr std::string_view kBase64 = "base64";
// A list at least this long answers "already listed?" from a set instead of a scan.
constexpr size_t kListSetThreshold = 16;
// The properties an object set by hand has room for at its first.
constexpr size_t kFirstProperties = 8;
// The most properties an object read from a document has room for before its first one is
// read (as many as the object before it had, up to this).
constexpr size_t kPropertiesHintMost = 64;
// What an object, a property, a list and an item add to the written text besides their own
// texts (tags, attribute names, ids, indentation), about: the text is reserved from these as
// objects are built, so that serialize writes in one pass over the objects.
constexpr size_t kObjectBytes = 64;
constexpr size_t kPropertyBytes = 40;
constexpr size_t kListBytes = 40;
constexpr size_t kItemBytes = 24;
// The text objects' elements are written ahead into is kept in stretches: the first of this
// much, each next twice the one before, up to the last size.
constexpr size_t kFirstChunkBytes = size_t{256} << 10;
constexpr size_t kLastChunkBytes = size_t{16} << 20;
// From this size on a text's room asks the kernel for large pages: each first write into fresh
// memory costs a page fault, and one per 4 KB page made the faults the largest cost of writing
// a document of 100,000 objects.
constexpr size_t kLargePagesFrom = size_t{4} << 20;

// Reserves room for bytes in text; room of kLargePagesFrom or more is advised to take large pages
// (advice only: without them the text is written all the same).
void reserveText(std::string& text, size_t bytes) {
  if (bytes <= text.capacity()) return;
  text.reserve(bytes);
  if (text.capacity() < kLargePagesFrom) return;
  constexpr uintptr_t kPage = 4096;
  const auto start = reinterpret_cast<uintptr_t>(text.data());
  const uintptr_t first = (start + kPage - 1) & ~(kPage - 1);
  const uintptr_t end = (start + text.capacity()) & ~(kPage - 1);
  if (end > first) madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
}

std::atomic<size_t> documentMaxBytes{kMetadataDocumentMaxBytes};

// The blocks of an arena: the first of this much, each next twice the one before up to the last
// size; a request above a quarter of a block gets a block of its own. From kLargePagesFrom on a
// block asks for large pages, as a text's room does.
constexpr size_t kFirstBlockBytes = size_t{64} << 10;
constexpr size_t kLastBlockBytes = size_t{8} << 20;
// What a context's arenas keep of their blocks when emptied, for the next document to read into
// without asking the system for fresh pages: the objects' arena, and the reader's lookups (which
// sit idle while the objects read are imported, so that little of them stays).
constexpr size_t kKeptObjectBytes = size_t{64} << 20;
constexpr size_t kKeptScratchBytes = size_t{4} << 20;

// Memory handed out in order from large blocks and taken back all at once: what a document read
// in holds (objects, texts, property and child lists, target records) costs no heap block of
// its own and nothing to free one by one. Deallocation does nothing; rewind() empties the arena
// and keeps blocks (up to the bytes given at construction) for what is read next; the
// destructor frees them.
// Under the address sanitizer, memory not handed out since the last rewind is poisoned, so a
// pointer kept across a rewind is caught at its first use.
class Arena final : public std::pmr::memory_resource {
 public:
  explicit Arena(size_t keptBytes) : keptBytes_(keptBytes) {}
  ~Arena() override {
    for (const Block& block : blocks_) release(block);
  }
  Arena(const Arena&) = delete;
  Arena& operator=(const Arena&) = delete;

  // Where the arena stands: rollback(mark()) later takes back everything handed out after.
  struct Mark {
    size_t block = 0;
    char* cursor = nullptr;
  };
  Mark mark() const { return {current_, cursor_}; }
  void rollback(const Mark& mark) {
    if (blocks_.empty()) return;
    for (size_t i = mark.block + 1; i <= current_ && i < blocks_.size(); ++i) {
      ZR_ARENA_POISON(blocks_[i].data, blocks_[i].size);
    }
    current_ = mark.block;
    const Block& block = blocks_[current_];
    cursor_ = mark.cursor != nullptr ? mark.cursor : block.data;
    end_ = block.data + block.size;
    ZR_ARENA_POISON(cursor_, static_cast<size_t>(end_ - cursor_));
  }
  // Everything handed out is taken back; blocks past the bytes kept (and blocks made for one
  // large request) are freed.
  void rewind() {
    size_t kept = 0;
    size_t used = 0;
    for (const Block& block : blocks_) {
      if (!block.single && kept + block.size <= keptBytes_) {
        ZR_ARENA_POISON(block.data, block.size);
        blocks_[used++] = block;
        kept += block.size;
      } else {
        release(block);
      }
    }
    blocks_.resize(used);
    current_ = 0;
    cursor_ = used > 0 ? blocks_[0].data : nullptr;
    end_ = used > 0 ? blocks_[0].data + blocks_[0].size : nullptr;
  }

 private:
  struct Block {
    char* data;
    size_t size;
    bool single;  // made for one large request
  };

  void* do_allocate(size_t bytes, size_t alignment) override {
    char* start = align(cursor_, alignment);
    if (start == nullptr || static_cast<size_t>(end_ - start) < bytes) {
      start = nextBlock(bytes, alignment);
    }
    cursor_ = start + bytes;
    ZR_ARENA_UNPOISON(start, bytes);
    return start;
  }
  void do_deallocate(void*, size_t, size_t) override {}
  bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override {
    return this == &other;
  }

  static char* align(char* at, size_t alignment) {
    if (at == nullptr) return nullptr;
    const auto bits = reinterpret_cast<uintptr_t>(at);
    return at + (((bits + alignment - 1) & ~(alignment - 1)) - bits);
  }
  static void release(const Block& block) {
    ZR_ARENA_UNPOISON(block.data, block.size);
    ::operator delete (block.data, std::align_val_t{kBlockAlignment});
  }

  // Moves to a block with room for bytes: the next one kept, else a new one; throws bad_alloc.
  [[gnu::cold]] char* nextBlock(size_t bytes, size_t alignment) {
    const size_t need = bytes + alignment;
    size_t next = blocks_.empty() ? 0 : current_ + 1;
    if (next < blocks_.size() && blocks_[next].size >= need) {
      return enter(next, alignment);
    }
    size_t regular = 0;
    for (const Block& block : blocks_) {
      if (!block.single) ++regular;
    }
    size_t size = std::min(kFirstBlockBytes << std::min<size_t>(regular, 16), kLastBlockBytes);
    bool single = false;
    if (need > size / 4) {
      size = (need + kBlockAlignment - 1) & ~(kBlockAlignment - 1);
      single = true;
    }
    auto* data = static_cast<char*>(::operator new (size, std::align_val_t{kBlockAlignment}));
    if (size >= kLargePagesFrom) madvise(data, size, MADV_HUGEPAGE);
    ZR_ARENA_POISON(data, size);
    try {
      blocks_.insert(blocks_.begin() + static_cast<std::ptrdiff_t>(next),
                     Block{data, size, single});
    } catch (...) {
      release(Block{data, size, single});
      throw;
    }
    return enter(next, alignment);
  }
  char* enter(size_t index, size_t alignment) {
    current_ = index;
    cursor_ = blocks_[index].data;
    end_ = cursor_ + blocks_[index].size;
    return align(cursor_, alignment);
  }

  static constexpr size_t kBlockAlignment = 4096;

  size_t keptBytes_;
  std::vector<Block> blocks_;
  size_t current_ = 0;  // the block handed out from
  char* cursor_ = nullptr;
  char* end_ = nullptr;
};

std::string textOf(const ZrbString& text) { return std::string(text.view()); }

ZrbString message(int number) {
  return zrb_get_message(__FILE__, __LINE__, kCatalogRepositoryLibrary, number);
}
template <typename... Args>
ZrbString message(int number, const Args&... args) {
  return zrb_get_message(__FILE__, __LINE__, kCatalogRepositoryLibrary, number, args...);
}

// A name shown inside a message, cut so that a huge name cannot make a huge message.
ZrbString shown(std::string_view text) { return ZrbString(text).truncateChars(80); }

class ContextImpl;
class DocumentWriter;

// The objects one long list holds, to answer "already listed?": pointers in a table of open
// addressing, a power of two long and at most half full, so that an item costs no allocation of
// its own (a list of a large document holds an item per row).
class HeldSet {
 public:
  using allocator_type = std::pmr::polymorphic_allocator<>;
  explicit HeldSet(allocator_type memory) : slots_(memory) {}
  HeldSet(HeldSet&& other, allocator_type memory)
      : slots_(std::move(other.slots_), memory), count_(other.count_), shift_(other.shift_) {}

  bool contains(const void* item) const {
    if (slots_.empty()) return false;
    for (size_t at = slotOf(item);; at = (at + 1) & (slots_.size() - 1)) {
      if (slots_[at] == item) return true;
      if (slots_[at] == nullptr) return false;
    }
  }
  // Adds an item not held yet (never null).
  void insert(const void* item) {
    if ((count_ + 1) * 2 > slots_.size()) grow();
    place(item);
    ++count_;
  }

 private:
  size_t slotOf(const void* item) const {
    const auto bits = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(item));
    return static_cast<size_t>((bits * 0x9E3779B97F4A7C15ULL) >> shift_);
  }
  void place(const void* item) {
    size_t at = slotOf(item);
    while (slots_[at] != nullptr) at = (at + 1) & (slots_.size() - 1);
    slots_[at] = item;
  }
  void grow() {
    std::pmr::vector<const void*> old(std::max<size_t>(slots_.size() * 2, 64), nullptr,
                                      slots_.get_allocator());
    old.swap(slots_);
    shift_ = 64 - std::countr_zero(slots_.size());
    for (const void* item : old) {
      if (item != nullptr) place(item);
    }
  }

  std::pmr::vector<const void*> slots_;
  size_t count_ = 0;
  int shift_ = 64;
};

// A text an object holds (a name, a type, a property's name or value), kept in the object's
// memory resource. It gives its bytes back only through release(), which an object of the heap
// calls and one of an arena never needs: a copy of a Text is the same bytes, not a new text.
class Text {
 public:
  std::string_view view() const { return {data_, size_}; }
  operator std::string_view() const { return view(); }  // NOLINT: reads as the text it holds
  bool empty() const { return size_ == 0; }
  size_t size() const { return size_; }
  friend bool operator==(const Text& text, std::string_view other) { return text.view() == other; }

  // Replaces the text by a copy of text (which may be this text's own bytes).
  void assign(std::string_view text, std::pmr::memory_resource* memory) {
    const char* data = "";
    if (!text.empty()) {
      char* copy = static_cast<char*>(memory->allocate(text.size(), 1));
      std::memcpy(copy, text.data(), text.size());
      data = copy;
    }
    release(memory);
    data_ = data;
    size_ = text.size();
  }
  // Gives the bytes back to memory, where they came from; the text is then empty.
  void release(std::pmr::memory_resource* memory) {
    if (size_ > 0) memory->deallocate(const_cast<char*>(data_), size_, 1);
    data_ = "";
    size_ = 0;
  }

 private:
  const char* data_ = "";  // never null, so that an empty text copies as any other
  size_t size_ = 0;
};

class ObjectImpl final : public RepositoryMetadataObject {
 public:
  // Every text and list of an object takes its memory from the object's memory resource: the
  // context's arena for an object read from a document, the heap for one made by hand.
  using allocator_type = std::pmr::polymorphic_allocator<>;
  struct Property {
    Text name;
    Text value;
  };
  struct ChildList {
    using allocator_type = ObjectImpl::allocator_type;
    ChildList(std::string_view listName, allocator_type memory) : items(memory), members(memory) {
      name.assign(listName, memory.resource());
    }
    ChildList(ChildList&& other, allocator_type memory)
        : name(other.name),
          items(std::move(other.items), memory),
          members(std::move(other.members), memory) {}

    Text name;
    std::pmr::vector<ObjectImpl*> items;
    HeldSet members;  // filled once the list is long

    bool holds(const ObjectImpl* child) const {
      if (items.size() < kListSetThreshold) {
        for (const ObjectImpl* item : items) {
          if (item == child) return true;
        }
        return false;
      }
      return members.contains(child);
    }
    void append(ObjectImpl* child) {
      items.push_back(child);
      if (items.size() == kListSetThreshold) {
        for (const ObjectImpl* item : items) members.insert(item);
      } else if (items.size() > kListSetThreshold) {
        members.insert(child);
      }
    }
  };

  ObjectImpl(ContextImpl* owner, size_t serial, std::string_view type, std::string_view name,
             std::pmr::memory_resource* memory)
      : owner_(owner), memory_(memory), serial_(serial), properties_(memory), lists_(memory) {
    type_.assign(type, memory);
    name_.assign(name, memory);
  }
  ~ObjectImpl() {
    releaseContents();
    type_.release(memory_);
  }
  ObjectImpl(const ObjectImpl&) = delete;
  ObjectImpl& operator=(const ObjectImpl&) = delete;

  void setProperty(const ZrbString& name, const ZrbString& value) override;
  void reserveProperties(size_t count) override { properties_.reserve(count); }
  bool getProperty(const ZrbString& name, ZrbString& value) override {
    const Property* property = find(name.view());
    if (property == nullptr) return false;
    value = ZrbString(property->value.view());
    return true;
  }
  bool getIntProperty(const ZrbString& name, int& value) override {
    return readTyped(name, value, [](const ZrbString& text, bool* ok) { return text.asInt(ok); });
  }
  bool getDoubleProperty(const ZrbString& name, double& value) override {
    return readTyped(name, value,
                     [](const ZrbString& text, bool* ok) { return text.asDouble(ok); });
  }
  bool getBoolProperty(const ZrbString& name, bool& value) override {
    const Property* property = find(name.view());
    if (property == nullptr) return false;
    const ZrbString text(property->value.view());
    if (text == "1" || text.equalsIgnoreCase("true")) {
      value = true;
    } else if (text == "0" || text.equalsIgnoreCase("false")) {
      value = false;
    } else {
      if (!property->value.empty()) noteUnreadable(*property);
      return false;
    }
    return true;
  }
  void addChild(const ZrbString& listName, RepositoryMetadataObject* child) override;
  RepositoryMetadataObjectList* getChildList(const ZrbString& listName) override;
  ZrbString getName() override { return ZrbString(name_.view()); }
  void setName(const ZrbString& name) override;
  ZrbString getTypeName() override { return ZrbString(type_.view()); }

  // Where the element was written ahead: the stretch of text, the offset in it and the length.
  struct Piece {
    size_t chunk = 0;
    size_t offset = 0;
    size_t length = 0;
  };

  ContextImpl* owner() const { return owner_; }
  size_t serial() const { return serial_; }
  bool written() const { return written_; }
  const Piece& piece() const { return piece_; }
  // The element is written at piece: what the object holds besides its type goes.
  void markWritten(const Piece& piece) {
    written_ = true;
    piece_ = piece;
    releaseContents();
    std::pmr::vector<Property>(memory_).swap(properties_);
    std::pmr::vector<ChildList>(memory_).swap(lists_);
  }
  std::string_view type() const { return type_.view(); }
  std::string_view name() const { return name_.view(); }
  const std::pmr::vector<Property>& properties() const { return properties_; }
  const std::pmr::vector<ChildList>& lists() const { return lists_; }
  std::pmr::memory_resource* memoryResource() const { return memory_; }
  bool loaded() const { return loaded_; }
  void markLoaded(size_t serial) {
    loaded_ = true;
    serial_ = serial;
  }
  const Property* find(std::string_view name) const {
    for (const Property& property : properties_) {
      if (property.name == name) return &property;
    }
    return nullptr;
  }
  // The list of that name, made when absent; its index.
  size_t listIndex(std::string_view name);
  void appendChild(size_t list, ObjectImpl* child);
  void storeProperty(std::string_view name, std::string_view value);
  // The properties, for the document reader, which builds them in place.
  std::pmr::vector<Property>& readProperties() { return properties_; }

  // Reads a non-empty property whole through read(text, ok); value untouched unless it reads.
  template <typename T, typename Read>
  bool readTyped(const ZrbString& name, T& value, Read read) const {
    const Property* property = find(name.view());
    if (property == nullptr || property->value.empty()) return false;
    bool ok = false;
    const T converted = read(ZrbString(property->value.view()), &ok);
    if (ok) {
      value = converted;
    } else {
      noteUnreadable(*property);
    }
    return ok;
  }
  // Tells the context a typed read met this property unreadable.
  void noteUnreadable(const Property& property) const;

  // Target records, never written to a document; made for the objects an import records on
  // (most objects of a large document never get one). An object has a record or two (the id and
  // uuid it became), so they are kept in short lists.
  template <typename Value>
  struct Records {
    using allocator_type = ObjectImpl::allocator_type;
    explicit Records(allocator_type memory) : entries(memory) {}

    std::pmr::vector<std::pair<std::pmr::string, Value>> entries;
    Value* find(std::string_view name) {
      for (auto& [key, value] : entries) {
        if (key == name) return &value;
      }
      return nullptr;
    }
    template <typename Given>
    void set(std::string_view name, const Given& value) {
      Value* held = find(name);
      if (held != nullptr) {
        *held = value;
      } else {
        entries.emplace_back(name, value);
      }
    }
  };
  struct Targets {
    using allocator_type = ObjectImpl::allocator_type;
    explicit Targets(allocator_type memory) : strings(memory), ids(memory) {}

    Records<std::pmr::string> strings;
    Records<int> ids;
  };
  Targets& targets() {
    if (targets_ == nullptr) {
      targets_ = allocator_type(memoryResource()).new_object<Targets>();
    }
    return *targets_;
  }
  Targets* recordedTargets() const { return targets_; }

 private:
  // Gives back the texts and records besides the type (for an object of the heap; an arena's
  // give nothing back).
  void releaseContents() {
    if (targets_ != nullptr) allocator_type(memory_).delete_object(targets_);
    targets_ = nullptr;
    name_.release(memory_);
    for (Property& property : properties_) {
      property.name.release(memory_);
      property.value.release(memory_);
    }
    for (ChildList& list : lists_) list.name.release(memory_);
  }

  ContextImpl* owner_;
  std::pmr::memory_resource* memory_;
  size_t serial_;
  Text type_;
  Text name_;
  std::pmr::vector<Property> properties_;
  std::pmr::vector<ChildList> lists_;
  Targets* targets_ = nullptr;
  Piece piece_;
  bool loaded_ = false;
  bool written_ = false;
};

class ListImpl final : public RepositoryMetadataObjectList {
 public:
  ListImpl(const ObjectImpl* object, size_t list)
      : object_(object), list_(list), count_(object->lists()[list].items.size()) {}

  bool next() override {
    if (position_ < count_) {
      ++position_;
      return true;
    }
    position_ = count_ + 1;
    return false;
  }
  RepositoryMetadataObject* current() override {
    if (position_ == 0 || position_ > count_) return nullptr;
    return object_->lists()[list_].items[position_ - 1];
  }
  void release() override { delete this; }

 private:
  const ObjectImpl* object_;
  size_t list_;
  size_t count_;         // the children present when the walk was made
  size_t position_ = 0;  // 0 before the first child, count_ + 1 after the last
};

class ContextImpl final : public RepositoryMetadataSerializationContext {
 public:
  ContextImpl();
  ~ContextImpl();
  ContextImpl(const ContextImpl&) = delete;
  ContextImpl& operator=(const ContextImpl&) = delete;

  RepositoryMetadataObject* createObject(const ZrbString& typeName,
                                         const ZrbString& name) override {
    if (typeName.isEmpty()) return nullptr;
    try {
      return make(typeName.view(), name.view());
    } catch (const std::bad_alloc&) {
      return nullptr;
    }
  }

  RepositoryMetadataObject* getObject(const ZrbString& typeName, const ZrbString& keyProperty,
                                      const ZrbString& keyText) override {
    if (typeName.isEmpty() || keyProperty.isEmpty()) return nullptr;
    try {
      std::string key = textOf(typeName);
      key += '\0';
      key += keyProperty.view();
      const size_t kindLength = key.size();
      key += '\0';
      key += keyText.view();
      const auto registered = registry_.find(key);
      if (registered != registry_.end()) return registered->second;
      ObjectImpl* object = findLoaded(key.substr(0, kindLength), typeName.view(),
                                      keyProperty.view(), keyText.view());
      if (object == nullptr) {
        object = make(typeName.view(), zrbGetUUID().view());
        object->storeProperty(keyProperty.view(), keyText.view());
      }
      registry_.emplace(std::move(key), object);
      return object;
    } catch (const std::bad_alloc&) {
      return nullptr;
    }
  }

  void release() override { delete this; }

  bool serialize(RepositoryMetadataObject* root, ZrbString& exportTarget, ZrbString& error,
                 bool indented) override {
    return writeDocument(root, exportTarget, error, indented, false);
  }
  bool serializeLast(RepositoryMetadataObject* root, ZrbString& exportTarget, ZrbString& error,
                     bool indented) override {
    const bool written = writeDocument(root, exportTarget, error, indented, true);
    reset();
    return written;
  }
  RepositoryMetadataObject* deserialize(const ZrbString& document, ZrbString& error) override;

  bool setTargetString(RepositoryMetadataObject* object, const ZrbString& name,
                       const ZrbString& value) override {
    ObjectImpl* own = mine(object);
    if (own == nullptr) return false;
    own->targets().strings.set(name.view(), value.view());
    return true;
  }
  bool setTargetId(RepositoryMetadataObject* object, const ZrbString& name, int id) override {
    ObjectImpl* own = mine(object);
    if (own == nullptr) return false;
    own->targets().ids.set(name.view(), id);
    return true;
  }
  bool getTargetString(RepositoryMetadataObject* object, const ZrbString& name,
                       ZrbString& value) override {
    ObjectImpl* own = mine(object);
    if (own == nullptr) return false;
    ObjectImpl::Targets* targets = own->recordedTargets();
    const std::pmr::string* found =
        targets != nullptr ? targets->strings.find(name.view()) : nullptr;
    if (found == nullptr) return false;
    value = ZrbString(*found);
    return true;
  }
  bool getTargetId(RepositoryMetadataObject* object, const ZrbString& name, int& id) override {
    ObjectImpl* own = mine(object);
    if (own == nullptr) return false;
    ObjectImpl::Targets* targets = own->recordedTargets();
    const int* found = targets != nullptr ? targets->ids.find(name.view()) : nullptr;
    if (found == nullptr) return false;
    id = *found;
    return true;
  }

  bool getUnreadableProperty(ZrbString& objectType, ZrbString& objectName, ZrbString& property,
                             ZrbString& value) override {
    if (!unreadable_.has_value()) return false;
    objectType = ZrbString(unreadable_->type);
    objectName = ZrbString(unreadable_->name);
    property = ZrbString(unreadable_->property);
    value = ZrbString(unreadable_->value);
    return true;
  }
  void noteUnreadable(const ObjectImpl& object, const ObjectImpl::Property& property) {
    if (unreadable_.has_value()) return;
    unreadable_ = Unreadable{std::string(object.type()), std::string(object.name()),
                             std::string(property.name.view()), std::string(property.value.view())};
  }

  void reset() override;
  void writeAhead(bool indented) override {
    ahead_ = true;
    aheadIndented_ = indented;
  }
  void finishObject(RepositoryMetadataObject* object) override;
  // A written object was changed: the next serialize fails.
  void changedAfterWrite(const ObjectImpl& object) {
    if (!changedAfterWrite_.isEmpty()) return;
    changedAfterWrite_ = message(ZRMSG_RL_METADATA_CHANGED_AFTER_WRITE, shown(object.type()),
                                 static_cast<int64_t>(object.serial()));
  }

  void setObjectInfo(const ZrbString& objectPath, const ZrbString& typeName) override {
    objectPath_ = textOf(objectPath);
    objectType_ = textOf(typeName);
  }
  void setActionEvent(RepositoryActionEvent* sink) override { sink_ = sink; }
  bool hasActionSink() const override { return sink_ != nullptr; }
  void addMessage(int level, const ZrbString& text) override {
    if (sink_ == nullptr) return;
    try {
      sink_->logEvent(level, ZrbString(objectPath_.empty() ? objectType_ : objectPath_), text);
    } catch (...) {
      // The host's sink failing loses its line, never the operation.
    }
  }

  // The written text grows by about bytes.
  void expectText(size_t bytes) { expectedText_ += bytes; }

  // A property of a loaded object changed: the lookup built over loaded objects of that type by
  // that property may be stale (the others stay).
  void loadedPropertyChanged(std::string_view type, std::string_view property) {
    if (loadedIndex_.empty()) return;
    std::string kind(type);
    kind += '\0';
    kind += property;
    loadedIndex_.erase(kind);
  }

 private:
  // An object made by hand keeps its texts on the heap, so that finishing it gives them back
  // at once (an export written ahead holds one object's texts at a time); it is destroyed by
  // reset(). Its place itself is the arena's.
  ObjectImpl* make(std::string_view type, std::string_view name) {
    expectText(kObjectBytes + type.size() + name.size());
    // Room first: once made, the object must be listed to be destroyed.
    if (objects_.size() == objects_.capacity()) objects_.reserve(objects_.size() * 2 + 16);
    void* place = arena_.allocate(sizeof(ObjectImpl), alignof(ObjectImpl));
    auto* object =
        new (place) ObjectImpl(this, nextSerial_++, type, name, std::pmr::new_delete_resource());
    objects_.push_back(object);
    return object;
  }

  ObjectImpl* mine(RepositoryMetadataObject* object) {
    auto* own = static_cast<ObjectImpl*>(object);
    return own != nullptr && own->owner() == this ? own : nullptr;
  }

  // The first object of the last document read of that type whose property equals text. One
  // pass over the document builds the lookup of each (type, property) pair asked for.
  ObjectImpl* findLoaded(const std::string& kind, std::string_view type, std::string_view property,
                         std::string_view text) {
    if (loaded_.empty()) return nullptr;
    auto index = loadedIndex_.find(kind);
    if (index == loadedIndex_.end()) {
      std::unordered_map<std::string, ObjectImpl*> byText;
      for (ObjectImpl* object : loaded_) {
        if (object->type() != type) continue;
        const ObjectImpl::Property* value = object->find(property);
        if (value != nullptr) byText.emplace(std::string(value->value.view()), object);
      }
      index = loadedIndex_.emplace(kind, std::move(byText)).first;
    }
    const auto found = index->second.find(std::string(text));
    return found == index->second.end() ? nullptr : found->second;
  }

  bool fail(ZrbString& error, const ZrbString& text) {
    error = text;
    addMessage(0, text);
    return false;
  }

  // serialize; last: each stretch written ahead is freed once its elements are copied (the
  // context is reset after).
  bool writeDocument(RepositoryMetadataObject* root, ZrbString& exportTarget, ZrbString& error,
                     bool indented, bool last);
  // Writes the element of object; false, with the catalogue message in failure (nothing
  // logged), when a text is longer than a document carries.
  static bool writeElement(DocumentWriter& writer, const ObjectImpl& object, ZrbString& failure);
  bool readDocument(const ZrbString& text, std::vector<ObjectImpl*>& read, ObjectImpl*& root,
                    ZrbString& failure);
  // Destroys the objects made by hand (those read in hold nothing but arena memory) and empties
  // the arena.
  void dropObjects();

  // What the objects hold: objects read in and their contents, the places of all objects.
  Arena arena_{kKeptObjectBytes};
  // The reader's own lookups, emptied after each read.
  Arena scratch_{kKeptScratchBytes};
  std::vector<ObjectImpl*> objects_;
  size_t nextSerial_ = 1;
  size_t expectedText_ = 0;  // about the length of the text serialize writes
  std::unordered_map<std::string, ObjectImpl*> registry_;
  std::vector<ObjectImpl*> loaded_;
  std::unordered_map<std::string, std::unordered_map<std::string, ObjectImpl*>> loadedIndex_;
  std::string objectPath_;
  std::string objectType_;
  RepositoryActionEvent* sink_ = nullptr;
  struct Unreadable {
    std::string type;
    std::string name;
    std::string property;
    std::string value;
  };
  std::optional<Unreadable> unreadable_;
  // Elements written ahead: whether finishObject writes and in which layout, the stretches of
  // text (a deque, so the writer's stretch stays in place as more are added) and the writer of
  // the last one (null: the next element starts a stretch).
  bool ahead_ = false;
  bool aheadIndented_ = false;
  std::deque<std::string> chunks_;
  std::vector<size_t> chunkPieces_;  // per stretch, the elements written into it
  std::unique_ptr<DocumentWriter> aheadWriter_;
  ZrbString changedAfterWrite_;
};

size_t ObjectImpl::listIndex(std::string_view name) {
  for (size_t i = 0; i < lists_.size(); ++i) {
    if (lists_[i].name == name) return i;
  }
  lists_.emplace_back(name);
  owner_->expectText(kListBytes + name.size());
  return lists_.size() - 1;
}

void ObjectImpl::appendChild(size_t list, ObjectImpl* child) {
  if (lists_[list].holds(child)) return;
  lists_[list].append(child);
  owner_->expectText(kItemBytes);
}

void ObjectImpl::storeProperty(std::string_view name, std::string_view value) {
  owner_->expectText(value.size());
  for (Property& property : properties_) {
    if (property.name == name) {
      property.value.assign(value, memory_);
      return;
    }
  }
  owner_->expectText(kPropertyBytes + name.size());
  Property& added = properties_.emplace_back();
  added.name.assign(name, memory_);
  added.value.assign(value, memory_);
}

void ObjectImpl::setName(const ZrbString& name) {
  if (written_) {
    owner_->changedAfterWrite(*this);
    return;
  }
  name_.assign(name.view(), memory_);
  owner_->expectText(name_.size());
}

void ObjectImpl::noteUnreadable(const Property& property) const {
  owner_->noteUnreadable(*this, property);
}

void ObjectImpl::setProperty(const ZrbString& name, const ZrbString& value) {
  if (written_) {
    owner_->changedAfterWrite(*this);
    return;
  }
  // Copied once, straight into its place: an export sets every column of every row here.
  const std::string_view key = name.view();
  const std::string_view text = value.view();
  owner_->expectText(text.size());
  Property* property = nullptr;
  for (Property& held : properties_) {
    if (held.name == key) {
      property = &held;
      break;
    }
  }
  if (property != nullptr) {
    property->value.assign(text, memory_);
  } else {
    owner_->expectText(kPropertyBytes + key.size());
    // An exported row sets a property a column: room for a few at once saves the first
    // regrowths.
    if (properties_.capacity() == 0) properties_.reserve(kFirstProperties);
    Property& added = properties_.emplace_back();
    added.name.assign(key, memory_);
    added.value.assign(text, memory_);
  }
  if (loaded_) owner_->loadedPropertyChanged(type_.view(), key);
}

void ObjectImpl::addChild(const ZrbString& listName, RepositoryMetadataObject* child) {
  auto* own = static_cast<ObjectImpl*>(child);
  if (own == nullptr || own->owner() != owner_) return;
  if (written_) {
    owner_->changedAfterWrite(*this);
    return;
  }
  appendChild(listIndex(listName.view()), own);
}

RepositoryMetadataObjectList* ObjectImpl::getChildList(const ZrbString& listName) {
  for (size_t i = 0; i < lists_.size(); ++i) {
    if (lists_[i].name == listName.view()) return new (std::nothrow) ListImpl(this, i);
  }
  return nullptr;
}

// ---------------------------------------------------------------------------------------------
// Writing

// The texts of one element as written: plain, or all base64 when one of them needs it.
class ElementTexts {
 public:
  explicit ElementTexts(std::initializer_list<std::string_view> texts) {
    for (std::string_view text : texts) {
      if (!zrIsXmlText(text)) base64_ = true;
    }
  }
  bool base64() const { return base64_; }
  // out = text as written (text itself, or its encoding kept in buffer); false when it is
  // longer than a document carries.
  bool written(std::string_view text, std::string_view& out) const {
    const size_t length = base64_ ? zrbBase64EncodedLength(text.size()) : text.size();
    if (length > kMetadataDocumentMaxTextBytes) {
      writtenLength_ = length;
      return false;
    }
    if (base64_) {
      buffer_.clear();
      zrbBase64Encode(text, buffer_);
      out = buffer_;
    } else {
      out = text;
    }
    return true;
  }
  size_t writtenLength() const { return writtenLength_; }

 private:
  bool base64_ = false;
  mutable size_t writtenLength_ = 0;
  mutable std::string buffer_;
};

ZrbString tooLong(const ZrbString& what, size_t length) {
  return message(ZRMSG_RL_METADATA_TEXT_TOO_LONG, what, static_cast<int64_t>(length),
                 static_cast<int64_t>(kMetadataDocumentMaxTextBytes));
}

// failure = text; false.
bool refuse(ZrbString& failure, const ZrbString& text) {
  failure = text;
  return false;
}

ZrbString describe(const char* part, const ObjectImpl& object) {
  return zrbFormat("%s of the %S object \"%S\"", part, shown(object.type()), shown(object.name()));
}

// The entity each byte is written as (empty: the byte itself). Markup characters as entities;
// in an attribute also the quote and the white space a reader would otherwise fold into a
// blank; in a text a carriage return, which a reader would otherwise turn into a line feed.
struct Entities {
  std::array<bool, 256> special{};
  std::array<std::string_view, 256> entity{};
};
constexpr Entities entityTable(bool inAttribute) {
  Entities table{};
  const auto set = [&table](char c, std::string_view entity) {
    table.special[static_cast<unsigned char>(c)] = true;
    table.entity[static_cast<unsigned char>(c)] = entity;
  };
  set('<', "&lt;");
  set('>', "&gt;");
  set('&', "&amp;");
  set('\r', "&#13;");
  if (inAttribute) {
    set('"', "&quot;");
    set('\n', "&#10;");
    set('\t', "&#9;");
  }
  return table;
}
constexpr Entities kTextEntities = entityTable(false);
constexpr Entities kAttributeEntities = entityTable(true);

// The document text as it is written: elements appended straight into one string. Indented, one
// element a line with two spaces a level; an element holding text keeps it on its own line.
// The string is lengthened a stretch at a time (within what was reserved) and written through a
// cursor, so that a piece of markup costs a bounds check and a copy; end() cuts it to what was
// written.
class DocumentWriter {
 public:
  DocumentWriter(std::string& out, bool indented, size_t expected)
      : out_(out), indented_(indented), size_(out.size()) {
    reserveText(out_, size_ + expected);
    grow(0);
  }

  // Opens <name and leaves the start tag open for its attributes.
  void open(std::string_view name, int depth) {
    indent(depth);
    put('<');
    put(name);
  }
  // name="value": the value is XML text (ElementTexts made sure); escaped so that it reads back
  // as it stands, line breaks and tabs included.
  void attribute(std::string_view name, std::string_view value) {
    put(' ');
    put(name);
    put("=\"");
    putEscaped(value, kAttributeEntities);
    put('"');
  }
  // name="number".
  void attribute(std::string_view name, size_t number) {
    char digits[24];
    const auto written = std::to_chars(digits, digits + sizeof digits, number);
    put(' ');
    put(name);
    put("=\"");
    put(std::string_view(digits, static_cast<size_t>(written.ptr - digits)));
    put('"');
  }
  // Ends a start tag whose element holds child elements.
  void openChildren() {
    put('>');
    newline();
  }
  // Ends a start tag with the element's text and its end tag (an empty text: an empty element).
  void closeWithText(std::string_view name, std::string_view text) {
    if (text.empty()) {
      closeEmpty();
      return;
    }
    put('>');
    putEscaped(text, kTextEntities);
    put("</");
    put(name);
    put('>');
    newline();
  }
  void closeEmpty() {
    put("/>");
    newline();
  }
  void close(std::string_view name, int depth) {
    indent(depth);
    put("</");
    put(name);
    put('>');
    newline();
  }
  [[gnu::always_inline]] void put(char c) {
    if (size_ == length_) grow(1);
    data_[size_++] = c;
  }
  // Text written as it stands (a whole element written before).
  void raw(std::string_view text) { put(text); }
  // The bytes written so far, and a cut back to an earlier count.
  size_t size() const { return size_; }
  void truncate(size_t size) { size_ = size; }
  // Cuts the string to what was written.
  void end() { out_.resize(size_); }
  // The bytes written so far.
  size_t written() const { return size_; }

 private:
  // The stretch the string is lengthened by at a time.
  static constexpr size_t kStretch = 1024;

  // Room for bytes more at the cursor.
  [[gnu::cold]] void grow(size_t bytes) {
    const size_t length = size_ + std::max(bytes, kStretch);
    if (length > out_.capacity()) reserveText(out_, std::max(length, out_.capacity() * 2));
    out_.resize(length);
    data_ = out_.data();
    length_ = length;
  }
  [[gnu::always_inline]] void put(std::string_view piece) {
    if (length_ - size_ < piece.size()) grow(piece.size());
    std::memcpy(data_ + size_, piece.data(), piece.size());
    size_ += piece.size();
  }
  // Runs of plain bytes are copied whole.
  void putEscaped(std::string_view text, const Entities& entities) {
    const auto* const data = reinterpret_cast<const unsigned char*>(text.data());
    const size_t size = text.size();
    size_t plain = 0;
    for (size_t i = 0; i < size; ++i) {
      if (!entities.special[data[i]]) continue;
      put(text.substr(plain, i - plain));
      put(entities.entity[data[i]]);
      plain = i + 1;
    }
    put(text.substr(plain));
  }
  void indent(int depth) {
    if (!indented_) return;
    const size_t blanks = static_cast<size_t>(depth) * 2;
    if (length_ - size_ < blanks) grow(blanks);
    std::memset(data_ + size_, ' ', blanks);
    size_ += blanks;
  }
  void newline() {
    if (indented_) put('\n');
  }

  std::string& out_;
  bool indented_;
  size_t size_;        // bytes written
  size_t length_ = 0;  // the string's length: what is past size_ is room
  char* data_ = nullptr;
};

bool ContextImpl::writeElement(DocumentWriter& writer, const ObjectImpl& object,
                               ZrbString& failure) {
  std::string_view text;
  writer.open("object", 1);
  writer.attribute("id", object.serial());
  const ElementTexts names{object.type(), object.name()};
  if (!names.written(object.type(), text)) {
    return refuse(failure, tooLong(ZrbString("type of an object"), names.writtenLength()));
  }
  writer.attribute("type", text);
  if (!names.written(object.name(), text)) {
    return refuse(failure, tooLong(describe("name", object), names.writtenLength()));
  }
  writer.attribute("name", text);
  if (names.base64()) writer.attribute("encoding", kBase64);
  if (object.properties().empty() && object.lists().empty()) {
    writer.closeEmpty();
    return true;
  }
  writer.openChildren();

  for (const ObjectImpl::Property& property : object.properties()) {
    writer.open("property", 2);
    const ElementTexts texts{property.name, property.value};
    if (!texts.written(property.name, text)) {
      return refuse(failure, tooLong(describe("property name", object), texts.writtenLength()));
    }
    writer.attribute("name", text);
    if (texts.base64()) writer.attribute("encoding", kBase64);
    if (!texts.written(property.value, text)) {
      return refuse(
          failure,
          tooLong(zrbFormat("value of the property \"%S\" of the %S object \"%S\"",
                            shown(property.name), shown(object.type()), shown(object.name())),
                  texts.writtenLength()));
    }
    writer.closeWithText("property", text);
  }
  for (const ObjectImpl::ChildList& list : object.lists()) {
    writer.open("list", 2);
    const ElementTexts texts{list.name};
    if (!texts.written(list.name, text)) {
      return refuse(failure, tooLong(describe("list name", object), texts.writtenLength()));
    }
    writer.attribute("name", text);
    if (texts.base64()) writer.attribute("encoding", kBase64);
    if (list.items.empty()) {
      writer.closeEmpty();
      continue;
    }
    writer.openChildren();
    for (const ObjectImpl* child : list.items) {
      writer.open("item", 3);
      writer.attribute("ref", child->serial());
      writer.closeEmpty();
    }
    writer.close("list", 2);
  }
  writer.close("object", 1);
  return true;
}

bool ContextImpl::writeDocument(RepositoryMetadataObject* root, ZrbString& exportTarget,
                                ZrbString& error, bool indented, bool last) {
  const ObjectImpl* top = mine(root);
  if (top == nullptr) return fail(error, message(ZRMSG_RL_METADATA_FOREIGN_ROOT));
  if (!changedAfterWrite_.isEmpty()) return fail(error, changedAfterWrite_);
  try {
    // The last stretch written ahead is cut to its text; a later finishObject starts another.
    if (aheadWriter_ != nullptr) {
      aheadWriter_->end();
      aheadWriter_.reset();
    }
    const bool layout = ahead_ ? aheadIndented_ : indented;
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    DocumentWriter writer(out, layout,
                          256 + objectType_.size() + objectPath_.size() + expectedText_);
    writer.open(kDocumentElement, 0);
    writer.attribute("class", kDocumentClass);
    writer.attribute("version", static_cast<size_t>(kDocumentVersion));
    writer.attribute("root", top->serial());
    const ElementTexts info{objectType_, objectPath_};
    std::string_view text;
    if (!info.written(objectType_, text)) {
      return fail(error, tooLong(ZrbString("object type of the document"), info.writtenLength()));
    }
    writer.attribute("objecttype", text);
    if (!info.written(objectPath_, text)) {
      return fail(error, tooLong(ZrbString("object path of the document"), info.writtenLength()));
    }
    writer.attribute("objectpath", text);
    if (info.base64()) writer.attribute("encoding", kBase64);
    writer.openChildren();

    // An element written ahead is copied into its place; the others are written now. A text
    // longer than deserialize reads could never be read back: it is refused as soon as it
    // passes that length, and the target is left as it was.
    const size_t limit = documentMaxBytes.load(std::memory_order_relaxed);
    ZrbString failure;
    const auto tooLarge = [&] {
      failure = message(ZRMSG_RL_METADATA_DOC_TOO_LARGE, static_cast<int64_t>(writer.written()),
                        static_cast<int64_t>(limit));
      return false;
    };
    const auto write = [&](const ObjectImpl& object) {
      if (!object.written()) {
        if (!writeElement(writer, object, failure)) return false;
      } else {
        const ObjectImpl::Piece& piece = object.piece();
        writer.raw(std::string_view(chunks_[piece.chunk]).substr(piece.offset, piece.length));
        if (last && --chunkPieces_[piece.chunk] == 0) std::string().swap(chunks_[piece.chunk]);
      }
      return writer.written() <= limit || tooLarge();
    };
    if (!write(*top)) return fail(error, failure);
    for (const ObjectImpl* object : objects_) {
      if (object != top && !write(*object)) return fail(error, failure);
    }
    writer.close(kDocumentElement, 0);
    if (!layout) writer.put('\n');
    if (writer.written() > limit && !tooLarge()) return fail(error, failure);
    writer.end();
    exportTarget = ZrbString(std::move(out));
    return true;
  } catch (const std::bad_alloc&) {
    return fail(error, message(ZRMSG_RL_OUT_OF_MEMORY));
  }
}

void ContextImpl::finishObject(RepositoryMetadataObject* object) {
  ObjectImpl* own = mine(object);
  if (!ahead_ || own == nullptr || own->written()) return;
  size_t start = 0;
  try {
    if (aheadWriter_ == nullptr) {
      const size_t room =
          std::min(kFirstChunkBytes << std::min<size_t>(chunks_.size(), 16), kLastChunkBytes);
      std::string& chunk = chunks_.emplace_back();
      chunkPieces_.push_back(0);
      aheadWriter_ = std::make_unique<DocumentWriter>(chunk, aheadIndented_, room);
    }
    start = aheadWriter_->size();
    ZrbString failure;
    if (!writeElement(*aheadWriter_, *own, failure)) {
      // Left as it is: serialize meets the same text and refuses the document in its order.
      aheadWriter_->truncate(start);
      return;
    }
    own->markWritten({chunks_.size() - 1, start, aheadWriter_->size() - start});
    ++chunkPieces_.back();
    if (aheadWriter_->size() >= chunks_.back().capacity() - kFirstChunkBytes / 4) {
      aheadWriter_->end();
      aheadWriter_.reset();
    }
  } catch (const std::bad_alloc&) {
    // Unwritten, the object is written by serialize, which reports the memory it lacks.
    if (aheadWriter_ != nullptr) aheadWriter_->truncate(start);
  }
}

ContextImpl::ContextImpl() = default;
ContextImpl::~ContextImpl() { dropObjects(); }

void ContextImpl::dropObjects() {
  for (ObjectImpl* object : objects_) {
    if (object->memoryResource() != &arena_) object->~ObjectImpl();
  }
  objects_.clear();
  arena_.rewind();
}

void ContextImpl::reset() {
  unreadable_.reset();
  registry_.clear();
  loaded_.clear();
  loadedIndex_.clear();
  dropObjects();
  expectedText_ = 0;
  objectPath_.clear();
  objectType_.clear();
  sink_ = nullptr;
  ahead_ = false;
  aheadWriter_.reset();
  chunks_.clear();
  chunkPieces_.clear();
  changedAfterWrite_ = ZrbString();
}

// ---------------------------------------------------------------------------------------------
// Reading

// A text of an element as written, read back through the element's encoding.
bool decoded(std::string_view written, bool base64, std::string& out) {
  if (!base64) {
    out.assign(written);
    return true;
  }
  return zrbBase64Decode(written, out);
}

// Whether the element's texts are base64; false when its encoding is neither absent nor base64.
bool readEncoding(const ZrXmlElement& element, bool& base64) {
  std::string_view encoding;
  base64 = false;
  if (!element.attribute("encoding", encoding)) return true;
  base64 = encoding == kBase64;
  return base64;
}

struct PendingRef {
  ObjectImpl* object;
  size_t list;
  std::string_view ref;  // in the reader's scratch arena
};

// A copy of text in arena.
std::string_view copyInto(Arena& arena, std::string_view text) {
  if (text.empty()) return {};
  auto* data = static_cast<char*>(arena.allocate(text.size(), 1));
  std::memcpy(data, text.data(), text.size());
  return {data, text.size()};
}

// Builds the objects of one document as the parser meets its elements, kept apart from the
// context until the whole text has been read and found sound. The first fault in document order
// is kept and the rest of the text is only parsed, so that text which is not XML anywhere is
// refused as such, before any fault of structure.
class DocumentReader final : public ZrXmlStreamHandler {
 public:
  // The objects read and all they hold take their memory from arena; the reader's own lookups
  // take theirs from scratch, which the caller empties once the reader is gone.
  DocumentReader(ContextImpl* owner, std::vector<ObjectImpl*>& read, Arena& arena, Arena& scratch)
      : owner_(owner),
        read_(read),
        arena_(arena),
        scratch_(scratch),
        byId_(&scratch),
        refs_(&scratch) {}

  void startElement(const ZrXmlElement& element) override {
    const int depth = depth_++;
    if (failed_) return;
    switch (depth) {
      case 0:
        startDocument(element);
        break;
      case 1:
        startObject(element);
        break;
      case 2:
        if (element.isNamed("property")) {
          startProperty(element);
        } else if (element.isNamed("list")) {
          startList(element);
        } else {
          misplaced(element, "object");
        }
        break;
      case 3:
        if (inProperty_) {
          misplaced(element, "property");
        } else {
          addItem(element);
        }
        break;
      default:
        // What an item holds is not read.
        break;
    }
  }

  void endElement() override {
    --depth_;
    if (failed_) return;
    if (depth_ == 2) {
      if (inProperty_) endProperty();
      inProperty_ = false;
    } else if (depth_ == 1 && object_ != nullptr) {
      propertiesHint_ = std::clamp<size_t>(object_->properties().size(), 1, kPropertiesHintMost);
      previous_ = object_;
    }
  }

  void text(std::string_view piece) override {
    if (failed_ || !inProperty_ || depth_ != 3) return;
    rawLength_ += piece.size();
    // A text past the limit is refused whole; what it holds need not be kept.
    if (rawLength_ <= kMetadataDocumentMaxTextBytes) appendText(piece);
  }

  // After a read of well-formed text: the first fault, else the references resolved and the
  // root object found. False with the catalogue message in failure.
  bool finish(ObjectImpl*& root, ZrbString& failure) {
    if (failed_) {
      failure = failure_;
      return false;
    }
    for (const PendingRef& pending : refs_) {
      const auto target = byId_.find(pending.ref);
      if (target == byId_.end()) {
        std::string ownId;
        for (const auto& [key, object] : byId_) {
          if (object == pending.object) ownId = key;
        }
        failure = message(ZRMSG_RL_METADATA_DOC_DANGLING_REF,
                          shown(pending.object->lists()[pending.list].name), shown(ownId),
                          shown(pending.ref));
        return false;
      }
      pending.object->appendChild(pending.list, target->second);
    }
    const auto top = byId_.find(rootId_);
    if (rootId_.empty() || top == byId_.end()) {
      failure = message(ZRMSG_RL_METADATA_DOC_NO_ROOT_OBJECT, shown(rootId_));
      return false;
    }
    root = top->second;
    return true;
  }

 private:
  void startDocument(const ZrXmlElement& element) {
    std::string_view className;
    element.attribute("class", className);
    if (!element.isNamed(kDocumentElement) || className != kDocumentClass) {
      fail(message(ZRMSG_RL_METADATA_DOC_WRONG_ROOT, shown(element.name()), shown(className)));
      return;
    }
    std::string_view version;
    element.attribute("version", version);
    if (version != std::to_string(kDocumentVersion)) {
      fail(message(ZRMSG_RL_METADATA_DOC_WRONG_VERSION, shown(version), kDocumentVersion));
      return;
    }
    std::string_view rootId;
    element.attribute("root", rootId);
    rootId_.assign(rootId);
  }

  void startObject(const ZrXmlElement& element) {
    if (!element.isNamed("object")) {
      misplaced(element, "zorvanexdocument");
      return;
    }
    std::string_view text;
    if (!element.attribute("id", text) || text.empty()) {
      missingAttribute("object", "id");
      return;
    }
    id_.assign(text);
    bool base64 = false;
    if (!readEncoding(element, base64)) {
      badEncoding("object");
      return;
    }
    std::string& type = typeBuffer_;
    std::string& name = nameBuffer_;
    if (!readText(element, "object", "type", base64, type)) return;
    if (type.empty()) {
      fail(message(ZRMSG_RL_METADATA_DOC_EMPTY_TYPE, shown(id_)));
      return;
    }
    if (!readText(element, "object", "name", base64, name)) return;
    owner_->expectText(kObjectBytes + type.size() + name.size());
    void* place = arena_.allocate(sizeof(ObjectImpl), alignof(ObjectImpl));
    object_ = new (place) ObjectImpl(owner_, 0, type, name, &arena_);
    read_.push_back(object_);
    if (byId_.contains(id_)) {
      fail(message(ZRMSG_RL_METADATA_DOC_DUPLICATE_ID, shown(id_)));
      return;
    }
    byId_.emplace(copyInto(scratch_, id_), object_);
  }

  // A property's checks wait for its end tag: an element inside it is the first fault.
  // The property is read straight into a new last property of the object: its name as
  // written, then its text.
  // The property's name and text are gathered in the reader's buffers and copied into the
  // arena once whole (and decoded).
  void startProperty(const ZrXmlElement& element) {
    inProperty_ = true;
    std::string_view text;
    propertyEncoding_ = element.attribute("encoding", text);
    propertyBase64_ = text == kBase64;
    propertyNamed_ = element.attribute("name", text);
    propertyName_.assign(text);
    value_.clear();
    rawLength_ = 0;
  }

  void appendText(std::string_view piece) { value_.append(piece); }

  void endProperty() {
    if (propertyEncoding_ && !propertyBase64_) {
      badEncoding("property");
      return;
    }
    if (!propertyNamed_) {
      missingAttribute("property", "name");
      return;
    }
    if (propertyBase64_ && !decodeInPlace(propertyName_)) {
      badEncoding("property");
      return;
    }
    // Parsers differ in whether they read a longer text; no document read here holds one.
    if (rawLength_ > kMetadataDocumentMaxTextBytes) {
      fail(message(ZRMSG_RL_METADATA_DOC_NOT_XML,
                   zrbFormat("the value of the property \"%s\" of the object \"%s\" is "
                             "longer than %d bytes",
                             shown(propertyName_), shown(id_),
                             static_cast<int64_t>(kMetadataDocumentMaxTextBytes))));
      return;
    }
    if (propertyBase64_ && !decodeInPlace(value_)) {
      badEncoding("property");
      return;
    }
    owner_->expectText(value_.size());
    std::pmr::vector<ObjectImpl::Property>& properties = object_->readProperties();
    // A property set again keeps its first place and takes the new value.
    for (ObjectImpl::Property& property : properties) {
      if (property.name == propertyName_) {
        property.value.assign(value_, &arena_);
        return;
      }
    }
    owner_->expectText(kPropertyBytes + propertyName_.size());
    // Objects of one document tend to come alike: room for as many properties as the last
    // object had saves regrowing the list property by property, and a name the last object
    // had in the same place is the same bytes (an arena's texts never change in place).
    if (properties.empty()) properties.reserve(propertiesHint_);
    const size_t place = properties.size();
    ObjectImpl::Property& added = properties.emplace_back();
    if (previous_ != nullptr && place < previous_->properties().size() &&
        previous_->properties()[place].name == propertyName_) {
      added.name = previous_->properties()[place].name;
    } else {
      added.name.assign(propertyName_, &arena_);
    }
    added.value.assign(value_, &arena_);
  }

  // Replaces base64 text by what it encodes; false when it is not base64.
  bool decodeInPlace(std::string& text) {
    decoded_.clear();
    if (!zrbBase64Decode(text, decoded_)) return false;
    text.swap(decoded_);
    return true;
  }

  void startList(const ZrXmlElement& element) {
    bool base64 = false;
    if (!readEncoding(element, base64)) {
      badEncoding("list");
      return;
    }
    if (!readText(element, "list", "name", base64, nameBuffer_)) return;
    list_ = object_->listIndex(nameBuffer_);
  }

  void addItem(const ZrXmlElement& element) {
    if (!element.isNamed("item")) {
      misplaced(element, "list");
      return;
    }
    std::string_view ref;
    if (!element.attribute("ref", ref)) {
      missingAttribute("item", "ref");
      return;
    }
    refs_.push_back(PendingRef{object_, list_, copyInto(scratch_, ref)});
  }

  // The attribute's text through the element's encoding; false, the fault kept, when it is
  // missing or does not decode.
  bool readText(const ZrXmlElement& element, const char* elementName, const char* attribute,
                bool base64, std::string& out) {
    std::string_view written;
    if (!element.attribute(attribute, written)) {
      missingAttribute(elementName, attribute);
      return false;
    }
    if (!decoded(written, base64, out)) {
      badEncoding(elementName);
      return false;
    }
    return true;
  }

  void fail(const ZrbString& text) {
    failed_ = true;
    failure_ = text;
  }
  void missingAttribute(const char* element, const char* attribute) {
    fail(message(ZRMSG_RL_MISSING_NAME_ATTRIBUTE, element, attribute));
  }
  void badEncoding(const char* element) {
    fail(message(ZRMSG_RL_METADATA_DOC_BAD_ENCODING, element, shown(id_)));
  }
  void misplaced(const ZrXmlElement& element, const char* parent) {
    fail(message(ZRMSG_RL_METADATA_DOC_BAD_ELEMENT, shown(element.name()), parent));
  }

  ContextImpl* owner_;
  std::vector<ObjectImpl*>& read_;
  Arena& arena_;
  Arena& scratch_;
  std::pmr::unordered_map<std::string_view, ObjectImpl*> byId_;  // keys in scratch_
  std::pmr::vector<PendingRef> refs_;
  // The type and name of the object being read, and a list's name, as decoded.
  std::string typeBuffer_;
  std::string nameBuffer_;
  // The property being read: its name and text as written (decoded in place), and the buffer
  // base64 is decoded into.
  std::string propertyName_;
  std::string value_;
  std::string decoded_;
  // The object read before this one, whose property names this one's may share.
  const ObjectImpl* previous_ = nullptr;
  std::string rootId_;
  int depth_ = 0;  // elements open
  bool failed_ = false;
  ZrbString failure_;
  // The object being read: its id as written, and the list being read.
  ObjectImpl* object_ = nullptr;
  std::string id_;
  size_t list_ = 0;
  // The property being read.
  bool inProperty_ = false;
  bool propertyEncoding_ = false;
  bool propertyBase64_ = false;
  bool propertyNamed_ = false;
  size_t propertiesHint_ = 1;  // the properties the last object read had
  size_t rawLength_ = 0;
};

bool ContextImpl::readDocument(const ZrbString& text, std::vector<ObjectImpl*>& read,
                               ObjectImpl*& root, ZrbString& failure) {
  const size_t limit = documentMaxBytes.load(std::memory_order_relaxed);
  if (text.length() > limit) {
    failure = message(ZRMSG_RL_METADATA_DOC_TOO_LARGE, static_cast<int64_t>(text.length()),
                      static_cast<int64_t>(limit));
    return false;
  }
  bool ok = false;
  {
    DocumentReader reader(this, read, arena_, scratch_);
    ZrbString reason;
    if (!zrReadXmlStream(text.view(), reader, reason)) {
      failure = message(ZRMSG_RL_METADATA_DOC_NOT_XML, reason);
    } else {
      ok = reader.finish(root, failure);
    }
  }
  scratch_.rewind();
  return ok;
}

RepositoryMetadataObject* ContextImpl::deserialize(const ZrbString& document, ZrbString& error) {
  // The objects of a refused document are dropped, and so is what they added to the text.
  // What they took of the arena is taken back with them.
  const size_t expectedText = expectedText_;
  const Arena::Mark mark = arena_.mark();
  try {
    std::vector<ObjectImpl*> read;
    ObjectImpl* root = nullptr;
    ZrbString failure;
    if (!readDocument(document, read, root, failure)) {
      expectedText_ = expectedText;
      arena_.rollback(mark);
      fail(error, failure);
      return nullptr;
    }
    objects_.reserve(objects_.size() + read.size());
    loaded_.clear();
    loaded_.reserve(read.size());
    loadedIndex_.clear();
    for (ObjectImpl* object : read) {
      // The ids of the document are forgotten: a later serialize numbers every object of the
      // context apart.
      object->markLoaded(nextSerial_++);
      loaded_.push_back(object);
      objects_.push_back(object);
    }
    return root;
  } catch (const std::bad_alloc&) {
    expectedText_ = expectedText;
    arena_.rollback(mark);
    fail(error, message(ZRMSG_RL_OUT_OF_MEMORY));
    return nullptr;
  }
}

}  // namespace

size_t setMetadataDocumentMaxBytes(size_t limit) { return documentMaxBytes.exchange(limit); }

RepositoryMetadataSerializationContext* createRepositoryMetadataSerializationContext() {
  return new (std::nothrow) ContextImpl();
}
