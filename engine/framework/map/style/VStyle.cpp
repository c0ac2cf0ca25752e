/*
 * Implements the style engine as a reference-counted interface object that listens for the update
 * message. A recursive lock guards a current CStyleTable, which is created on first use. On a
 * style update the object merges pack files and starts a loader thread, which builds a new table
 * as loaded_ and posts a message when it is done. SwapLoaded then makes that table current and
 * retires the old one. Callers bracket reads with BeginRead and EndRead so retired tables stay
 * alive while any reader remains, and pack reads are refused while a reload is busy.
 */
#include "framework/map/style/VStyle.h"

#include <cstring>

#include "framework/map/style/PackImages.h"
#include "framework/map/style/ResPackMerge.h"
#include "vi/vos/VComServer.h"
#include "vi/vos/VMem.h"

namespace _tavin_framework {

using _tavin_vi::CVString;

using CLock = std::lock_guard<std::recursive_mutex>;

uint32_t CVStyle::CreateInstance(const CVString& interfaceName, IVInterface** out) {
    // The out pointer is cleared first, so every failure leaves it null.
    if (out) *out = nullptr;
    CVStyle* style = _tavin_vi::VNew<CVStyle>(V_FILE_LINE);
    if (!style) return _tavin_vi::kVComNoInterface;
    const uint32_t result = style->QueryInterface(interfaceName, out);
    // The failed query took no reference, so the new object is deleted here.
    if (result != _tavin_vi::kVComOk) _tavin_vi::VDelete(style);
    return result;
}

CVStyle::CVStyle() {
    // Attaching in the constructor means updates may arrive as soon as the object exists.
    _tavin_vi::CVMsg::AttachMsgObserver(kUpdateMessage, this);
}

CVStyle::~CVStyle() {
    _tavin_vi::CVMsg::DetachAllMsgObserver(this);
    // Observers are detached before the loader is joined, so no new update can start a loader
    // during destruction.
    JoinLoader();
}

uint32_t CVStyle::QueryInterface(const CVString& name, IVInterface** out) {
    if (!out || name.Compare(kInterfaceName) != 0) return _tavin_vi::kVComNoInterface;
    AddRef();
    *out = this;
    return _tavin_vi::kVComOk;
}

int CVStyle::AddRef() { return ++references_; }

int CVStyle::Release() {
    const int left = --references_;
    // At zero the object deletes itself, so the caller must not touch it afterwards.
    if (left == 0) _tavin_vi::VDelete(this);
    return left;
}

CStyleTable& CVStyle::Current() {
    // The table is created on first use by any caller that needs one.
    if (!current_) current_ = std::make_shared<CStyleTable>();
    return *current_;
}

int CVStyle::OpenPack(const CVString& path, const CVString& name) {
    CLock hold(lock_);
    // The path is remembered for Update's merge and for the loader's new table.
    stylePath_ = path;
    return Current().OpenPack(path, name);
}

int CVStyle::SetMode(const CVString& path, int dpi, int modeIndex, float scale) {
    CLock hold(lock_);
    // These settings are copied by the loader into the table it builds.
    dpi_ = dpi;
    modeIndex_ = modeIndex;
    scale_ = scale;
    return Current().SetMode(path, dpi, modeIndex, scale);
}

int CVStyle::SwapLoaded() {
    CLock hold(lock_);
    // The swap needs both tables; the result is 0 in every case.
    if (!loaded_ || !current_) return 0;
    // The old table is kept in retired_ only while readers are active; otherwise it is released
    // here.
    Retire(std::move(current_));
    current_ = std::move(loaded_);
    // Clearing busy_ lets pack reads and a later reload run again.
    busy_ = 0;
    return 0;
}

void CVStyle::Retire(std::shared_ptr<CStyleTable> table) {
    if (readers_ > 0) retired_.push_back(std::move(table));
}

void CVStyle::BeginRead() {
    CLock hold(lock_);
    ++readers_;
}

void CVStyle::EndRead() {
    CLock hold(lock_);
    // The last reader to end releases every retired table; the first test keeps the count from
    // going below zero.
    if (readers_ > 0 && --readers_ == 0) retired_.clear();
}

void CVStyle::ClearLevels() {
    CLock hold(lock_);
    if (current_) current_->ClearLevels();
}

tagStyleRecord* CVStyle::GetStyle(uint32_t id, int level, uint32_t kind, int fileIndex) {
    CLock hold(lock_);
    return current_ ? current_->GetStyle(id, level, kind, fileIndex) : nullptr;
}

void CVStyle::GetBackgroundColour(int fileIndex, float rgba[4]) {
    CLock hold(lock_);
    if (current_) return current_->GetBackgroundColour(fileIndex, rgba);
    for (int i = 0; i < 4; ++i) rgba[i] = 0;
}

int CVStyle::ReadPackEntry(const char* name, uint8_t** bytes, uint32_t* length) {
    if (!bytes || !length) return 0;
    *bytes = nullptr;
    *length = 0;
    CLock hold(lock_);
    // Pack reads are refused while a reload is running.
    if (IsBusy() || !current_) return 0;
    *bytes = current_->GetPack().ReadWholeEntry(CVString(name), length);
    return *bytes ? 1 : 0;
}

int CVStyle::GetEmptyHeatMapImage(uint8_t** bytes, uint32_t* length) {
    return ReadPackEntry("EmptyHeatMap.png", bytes, length);
}

int CVStyle::GetSatelliteEmptyImage(uint8_t** bytes, uint32_t* length) {
    return ReadPackEntry("SatEmptyMap.jpeg", bytes, length);
}

void CVStyle::GetPowerOfTwoSize(uint32_t width, uint32_t height, uint32_t* width2, uint32_t* height2) {
    // Null output pointers are skipped.
    if (width2) *width2 = PowerOfTwo(width);
    if (height2) *height2 = PowerOfTwo(height);
}

int CVStyle::GetImage(tagImageRes& image) {
    CLock hold(lock_);
    if (IsBusy() || !current_) return 0;
    return DecodePackImage(current_->GetPack(), image);
}

int CVStyle::GetBitmap(tagImageRes& image) {
    CLock hold(lock_);
    if (IsBusy() || !current_) return 0;
    return DecodePackBitmap(current_->GetPack(), image);
}

int CVStyle::LoadStyles() {
    CLock hold(lock_);
    return Current().LoadStyles();
}

void CVStyle::FreeStyles() {
    CLock hold(lock_);
    if (current_) current_->FreeStyles();
}

tagImageRes* CVStyle::GetPointImage(int position) {
    CLock hold(lock_);
    return current_ ? current_->GetPointImage(position) : nullptr;
}

const tagLineStyle* CVStyle::GetLineStyle(uint32_t id) {
    CLock hold(lock_);
    return current_ ? current_->GetLineStyle(id) : nullptr;
}

int CVStyle::Update(void* param, uint32_t msgId, int64_t wparam, int64_t lparam) {
    const uint32_t sender = uint32_t(reinterpret_cast<uintptr_t>(param));
    // The data engine posts its "style files are in" with no sender; the comparison with
    // the state alone would never let that start a reload.
    if (msgId != kUpdateMessage || wparam != kStyleUpdate || (sender != state_ && sender != 0)) return 0;
    CVString path;
    {
        CLock hold(lock_);
        // The table is created before the path is read, so later steps always find a current
        // table.
        Current();
        path = stylePath_;
    }
    // A nonzero lparam, such as the 1 the loader posts, ends here without a merge or a reload.
    if (lparam != 0) return 0;
    // The merge runs outside the lock.
    MergeUpdate(path + kResPackName, path + kResPackDownload, path + kResPackUpdate);

    {
        CLock hold(lock_);
        // Unless a reload runs, or its table waits for the swap, the loader starts.
        if (!IsBusy() && !loaded_) {
            loader_.Close();  // the last loader has ended: join it
            busy_ = 1;
            // If the thread cannot be created, busy_ is reset so a later update can try again.
            if (!loader_.CreateThread(&CVStyle::LoaderEntry, this)) busy_ = 0;
        }
    }
    // The message goes on: observers attached later (the map views' relay) hear it too.
    return 0;
}

void* CVStyle::LoaderEntry(void* self) {
    _tavin_vi::CVThread::SetName("Rirez-MapStyle");
    static_cast<CVStyle*>(self)->Load();
    return nullptr;
}

void CVStyle::Load() {
    CVString path;
    int dpi, modeIndex;
    float scale;
    {
        CLock hold(lock_);
        // A loaded table still waiting for the swap means there is nothing to build.
        if (loaded_) {
            busy_ = 0;
            return;
        }
        // The settings are copied under the lock so the build uses a consistent set.
        path = stylePath_;
        dpi = dpi_;
        modeIndex = modeIndex_;
        scale = scale_;
    }
    // Built without the lock: nobody sees this table before it is stored as the loaded one.
    auto table = std::make_shared<CStyleTable>();
    // The update file is tried first without installing it; failing that, the installed pack,
    // which may first take a waiting update. A pack whose JSON lists fail to load ends the reload.
    if ((!table->OpenNewPack(path) && !table->OpenPack(path, CVString(kResPackName))) || !table->LoadStyles()) {
        busy_ = 0;  // the current table stays; a later update may try again
        return;
    }
    // The style files of path are then read on demand with the copied settings.
    table->SetMode(path, dpi, modeIndex, scale);
    {
        CLock hold(lock_);
        loaded_ = std::move(table);
    }
    // The state is read once: 1 posts kStyleUpdate, 2 posts kStyleUpdate + 1, and other states
    // post nothing.
    const uint32_t state = state_;
    if (state == 1 || state == 2)
        _tavin_vi::CVMsg::PostMessage(kUpdateMessage, state == 1 ? kStyleUpdate : kStyleUpdate + 1, 1, nullptr);
    // busy_ is cleared only after the message is posted.
    busy_ = 0;
}

void CVStyle::JoinLoader() { loader_.Close(); }

}  // namespace _tavin_framework
