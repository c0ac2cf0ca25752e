/*
 * Reads one city file at a time for the vector-map loader. Open parses the file header and, per
 * layer, its header and top table; a lookup then maps a level and rectangle to a single block
 * identifier and walks three index tables (block set, block, parcel), read from the file on demand
 * and kept in a keyed cache. ReadBlock reads a block through a read-ahead window, or into the
 * shared buffer when the window is too short, decodes it into a new entity and adds its payload
 * length to a byte total kept in the settings component.
 */
#include "framework/data/vmap/BVMDFrame.h"

#include "framework/data/geo/BVDBEntiy.h"
#include "framework/data/sysconfig/VSysConfig.h"
#include "framework/data/vmap/BVMDDataBlock.h"
#include "vi/vos/VComServer.h"
#include "vi/vos/VMem.h"

using _tavin_vi::CVString;

namespace _tavin_framework {
namespace {

// The settings key under which the running byte total is kept.
constexpr const char* kByteCounterKey = "flaxsave";

// The settings component, registered here when the engine manager has not done it.
IVSysConfigInterface* OpenSettings() {
    // Tries an instance first; only when that fails is the component registered and the creation
    // tried once more, null when it still fails. The caller owns the reference and releases it.
    const CVString component(CVSysConfig::kComponentName), interfaceName(CVSysConfig::kInterfaceName);
    IVInterface* out = nullptr;
    if (_tavin_vi::CVComServer::CreateInstance(component, interfaceName, &out) != _tavin_vi::kVComOk) {
        _tavin_vi::CVComServer::RegisterComponent(component, CVSysConfig::CreateInstance);
        if (_tavin_vi::CVComServer::CreateInstance(component, interfaceName, &out) != _tavin_vi::kVComOk) return nullptr;
    }
    return static_cast<IVSysConfigInterface*>(out);
}

// A table key of the frame's cache: kind 1-3 and the index numbers down to that depth.
CBVDBID TableKey(const CBVDBID& id, uint8_t indexKind) {
    CBVDBID key;
    key.indexKind = indexKind;
    key.dataLevel = id.dataLevel;
    // The depth copied equals the kind: kind 2, for example, copies index[0] and index[1] only, so
    // every identifier under the same block shares that table's key.
    for (int d = 0; d < indexKind; ++d) key.index[d] = id.index[d];
    return key;
}

bool SeekTo(_tavin_vi::CVFile& file, uint32_t offset) {
    // Seek takes a signed 32-bit offset, so larger offsets are refused; success means Seek
    // reported landing exactly on the offset.
    return offset <= INT32_MAX && file.Seek(int32_t(offset), 0) == int32_t(offset);
}

}  // namespace

CBVMDFrame::CBVMDFrame() = default;

CBVMDFrame::~CBVMDFrame() {
    // Reset closes the file and frees every table; the settings reference is released only here.
    Reset();
    if (settings_) settings_->Release();
}

int CBVMDFrame::Init(const CVString& directory, int capacity, _tavin_vi::CVBuffer* buffer, CBVDCConfig* config) {
    // A null config is accepted here.
    if (directory.IsEmpty() || capacity < 0 || !buffer) return 0;
    Reset();
    directory_ = directory;
    buffer_ = buffer;
    config_ = config;
    cache_.SetCapacity(capacity);
    // The settings component is opened at most once and kept across later Inits.
    if (!settings_) settings_ = OpenSettings();
    unsigned int held = 0;
    // The total resumes from the stored value, or 0 when the settings or the key are not
    // available.
    byteCounter_ = settings_ && settings_->GetUInt(CVString(kByteCounterKey), held) ? held : 0;
    return 1;
}

void CBVMDFrame::ReleaseLayers() {
    _tavin_vi::VDelete(layers_);
    layers_ = nullptr;
}

void CBVMDFrame::Reset() {
    file_.Close();
    fileLength_ = 0;
    name_.Empty();
    mode_ = 0;
    ReleaseLayers();
    info_.Clear();
    cache_.Clear();
    // These tables are not in cache_, so its Clear does not free them.
    for (CBVMDIdxObj*& table : uncached_) {
        _tavin_vi::VDelete(table);
        table = nullptr;
    }
    readAhead_.Reset();
}

int CBVMDFrame::Open(const CVString& name, int mode) {
    // A failed open ends in Reset, which empties name_, so the next call with that name tries
    // again.
    if (!name_.IsEmpty() && name_ == name) return file_.IsOpened() ? 1 : 0;
    // Switching files drops every table and cached entry of the previous file.
    Reset();
    if (OpenFile(name, mode)) return 1;
    Reset();
    return 0;
}

int CBVMDFrame::OpenFile(const CVString& name, int mode) {
    // Name and mode are recorded before the checks; on any failure Open's Reset clears them.
    name_ = name;
    mode_ = mode;
    if (!enabled_ || !BVMDIsPlainCityName(name) || directory_.IsEmpty()) return 0;
    if (!file_.Open(directory_ + name + ".dat", _tavin_vi::kVFileRead)) return 0;
    fileLength_ = file_.GetLength();
    uint8_t header[CBVMDInfo::kSize];
    if (file_.Read(header, sizeof header) != sizeof header || !info_.Parse(header, sizeof header)) return 0;
    layers_ = _tavin_vi::VNewArray<CBVMDLayer>(info_.layerCount, V_FILE_LINE);
    if (!layers_) return 0;
    for (uint32_t i = 0; i < info_.layerCount; ++i) {
        CBVMDLayer& layer = layers_[i];
        uint8_t bytes[CBVMDLayer::kSize];
        if (!SeekTo(file_, info_.layers[i].offset) || file_.Read(bytes, sizeof bytes) != sizeof bytes ||
            !layer.Parse(bytes, sizeof bytes))
            return 0;
        // Four bytes per block set, truncated to 16 bits: 100 block sets give a 400-byte table.
        const uint16_t size = uint16_t(layer.blockSetCount * 4);
        uint8_t* table = layer.table.Allocate(CBVMDIdxObj::kLayer, size);
        // Any failure returns 0, and Open's Reset then frees the layers read so far.
        if (!table || !SeekTo(file_, layer.tableOffset) || file_.Read(table, size) != size) return 0;
    }
    return 1;
}

int CBVMDFrame::FindLayer(int level, int* firstLevel, int* dataLevel) const {
    // For a level no layer serves, -1 is returned and the out-parameters are left untouched.
    const int index = info_.FindLayer(level);
    if (index < 0) return -1;
    if (firstLevel) *firstLevel = info_.layers[index].firstLevel;
    if (dataLevel) *dataLevel = info_.layers[index].dataLevel;
    return index;
}

int CBVMDFrame::ComputeID(int level, const _tavin_vi::CVRect& rect, _tavin_vi::CVArray<CBVDBID>& out) const {
    int firstLevel = 0, dataLevel = 0;
    const int index = FindLayer(level, &firstLevel, &dataLevel);
    if (index < 0 || !layers_) return 0;
    const _tavin_vi::CVRect grid(info_.left, info_.top, info_.right, info_.bottom);
    return CBVMDTileEnumerator::GridWalk(level, rect, index, firstLevel, dataLevel, level, grid,
                                         layers_[index].GridCounts(), out, 0, nullptr);
}

int CBVMDFrame::HasBlock(const CBVDBID& id, const CBVMDIdxObj& parcel) const {
    uint32_t entry = 0;
    // Entry 0 marks a block without data: ReadEntity turns it into an empty entity, but here it
    // answers 0, as kBVMDAbsent does.
    return parcel.Entry(id.index[3], entry) && entry != 0 && entry != kBVMDAbsent ? 1 : 0;
}

bool CBVMDFrame::SingleID(const CVString& name, int mode, int level, const _tavin_vi::CVRect& rect, CBVDBID& id) {
    if (!Open(name, mode)) return false;
    _tavin_vi::CVArray<CBVDBID> ids;
    // A rectangle that covers several blocks, or none, is refused.
    if (!ComputeID(level, rect, ids) || ids.GetSize() != 1) return false;
    id = ids[0];
    return true;
}

const CBVMDIdxObj* CBVMDFrame::ReadTable(const CBVMDIdxObj& parent, uint32_t entry, uint8_t kind, uint16_t size,
                                         const CBVDBID& key) {
    uint32_t offset = 0;
    // The offset is checked against the file length before allocating; the 64-bit sum cannot wrap.
    if (!parent.Entry(entry, offset) || offset == kBVMDAbsent || uint64_t(offset) + size > fileLength_) return nullptr;
    CBVMDIdxObj* table = _tavin_vi::VNew<CBVMDIdxObj>(V_FILE_LINE);
    uint8_t* bytes = table ? table->Allocate(kind, size) : nullptr;
    if (!bytes || !SeekTo(file_, offset) || file_.Read(bytes, size) != size) {
        _tavin_vi::VDelete(table);
        return nullptr;
    }
    if (!cache_.Put(key, table)) {
        // A cache of capacity 0 keeps nothing; the table lives until the next of its kind.
        CBVMDIdxObj*& held = uncached_[kind - CBVMDIdxObj::kBlockSet];
        _tavin_vi::VDelete(held);
        held = table;
    }
    return table;
}

const CBVMDIdxObj* CBVMDFrame::ParcelTableOf(const CBVDBID& id) {
    // The data level doubles as the layer index, so it must name an existing layer.
    if (!layers_ || id.dataLevel < 0 || uint32_t(id.dataLevel) >= info_.layerCount) return nullptr;
    const CBVMDLayer& layer = layers_[id.dataLevel];
    const CBVDBID parcelKey = TableKey(id, 3);
    // A cached parcel table ends the walk; otherwise its parents come from the cache or are read,
    // top down.
    if (auto* parcel = static_cast<const CBVMDIdxObj*>(cache_.Get(parcelKey))) return parcel;
    const CBVDBID blockKey = TableKey(id, 2);
    auto* block = static_cast<const CBVMDIdxObj*>(cache_.Get(blockKey));
    if (!block) {
        const CBVDBID blockSetKey = TableKey(id, 1);
        auto* blockSet = static_cast<const CBVMDIdxObj*>(cache_.Get(blockSetKey));
        if (!blockSet)
            blockSet = ReadTable(layer.table, id.index[0], CBVMDIdxObj::kBlockSet, layer.TableSize(1), blockSetKey);
        if (!blockSet) return nullptr;
        // Putting the block table may evict the block-set table: its entry is read first.
        block = ReadTable(*blockSet, id.index[1], CBVMDIdxObj::kBlock, layer.TableSize(2), blockKey);
        if (!block) return nullptr;
    }
    // The parcel table is located through the block table's entry index[2] and cached under the
    // three-deep key.
    return ReadTable(*block, id.index[2], CBVMDIdxObj::kParcel, layer.TableSize(3), parcelKey);
}

CBVDBEntiy* CBVMDFrame::ReadEntity(const CVString& name, int mode, int level, const _tavin_vi::CVRect& rect) {
    CBVDBID id;
    if (!SingleID(name, mode, level, rect, id)) return nullptr;
    const CBVMDIdxObj* parcel = ParcelTableOf(id);
    uint32_t offset = 0;
    if (!parcel || !parcel->Entry(id.index[3], offset) || offset == kBVMDAbsent) return nullptr;
    // A nonzero offset is a stored block; 0 yields an entity without layers with status 1;
    // kBVMDAbsent has already returned null.
    if (offset != 0) return ReadBlock(id, offset);
    CBVDBEntiy* empty = _tavin_vi::VNew<CBVDBEntiy>(V_FILE_LINE);
    if (!empty) return nullptr;
    empty->SetID(id);
    empty->status = 1;
    return empty;
}

int CBVMDFrame::ContainsBlock(const CVString& name, int mode, int level, const _tavin_vi::CVRect& rect) {
    CBVDBID id;
    if (!SingleID(name, mode, level, rect, id)) return 0;
    const CBVMDIdxObj* parcel = ParcelTableOf(id);
    return parcel ? HasBlock(id, *parcel) : 0;
}

CBVDBEntiy* CBVMDFrame::ReadBlock(const CBVDBID& id, uint32_t offset) {
    const uint8_t* window = nullptr;
    uint32_t available = 0;
    if (!readAhead_.Read(file_, fileLength_, offset, window, available)) return nullptr;
    tagBVMDBlockHeader header;
    const uint8_t* payload = nullptr;
    // Fast path: the window holds the whole header and, when it also holds the full payload, the
    // payload is used in place.
    if (available >= tagBVMDBlockHeader::kSize) {
        if (BVMDReadBlockHeader(window, available, header) != BVMDBlockCheck::kGood) return nullptr;
        if (available - tagBVMDBlockHeader::kSize >= header.PayloadLength()) payload = window + tagBVMDBlockHeader::kSize;
    }
    if (!payload) {
        // Past the window: the header again, then the payload into the shared buffer.
        uint8_t bytes[tagBVMDBlockHeader::kSize];
        // The window was too short for the header or the payload, so the header is read again
        // straight from the file.
        if (!SeekTo(file_, offset) || file_.Read(bytes, sizeof bytes) != sizeof bytes ||
            BVMDReadBlockHeader(bytes, sizeof bytes, header) != BVMDBlockCheck::kGood)
            return nullptr;
        const uint32_t length = header.PayloadLength();
        if (uint64_t(offset) + sizeof bytes + length > fileLength_) return nullptr;
        // The payload lands in the shared buffer and stays valid only until that buffer is used
        // again.
        uint8_t* into = buffer_->GetBuffer(length);
        if (!into || file_.Read(into, length) != length) return nullptr;
        payload = into;
    }
    CBVDBEntiy* entity = _tavin_vi::VNew<CBVDBEntiy>(V_FILE_LINE);
    if (!entity) return nullptr;
    entity->SetID(id);
    if (!BVMDDecodeBlock(header, payload, *entity, inflate_)) {
        _tavin_vi::VDelete(entity);
        return nullptr;
    }
    // Only blocks that decode are counted; empty entities from ReadEntity add nothing.
    CountBytes(header.PayloadLength());
    return entity;
}

void CBVMDFrame::CountBytes(uint32_t bytes) {
    byteCounter_ += bytes;
    // Each new total is written to the settings at once.
    if (settings_) settings_->SetUInt(CVString(kByteCounterKey), byteCounter_);
}

}  // namespace _tavin_framework
