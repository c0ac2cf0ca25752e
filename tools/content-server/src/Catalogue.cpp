/*
 * Loads the eight JSON files of a data directory into one Catalogue and answers lookups on it.
 * load reads each file through readJson, which replaces every "{base}" in every text with the
 * resource base. It then turns each menu column's tree into a Column parent map, strips the
 * placement keys from resource records, indexes people by id and orders each traveller's places by
 * "octime". Column and resource lookups are linear scans. inColumn pairs a column's resources with
 * Column::isWithin to keep those at a tree node or below it.
 */
#include "Catalogue.h"

#include <algorithm>
#include <fstream>
#include <sstream>

namespace content_server {
namespace {

void fillBase(Json& value, const std::string& base) {
    if (value.is_string()) {
        std::string text = value.get<std::string>();
        for (size_t at = text.find("{base}"); at != std::string::npos; at = text.find("{base}", at + base.size()))
            text.replace(at, 6, base);
        value = text;
        return;
    }
    // Arrays and objects are filled recursively; numbers, booleans and null stay as they are.
    if (value.is_structured())
        for (auto& child : value) fillBase(child, base);
}

std::optional<Json> readJson(const std::string& dir, const char* name, const std::string& base, std::string& error) {
    const std::string path = dir + "/" + name;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot read " + path;
        return std::nullopt;
    }
    std::stringstream text;
    text << in.rdbuf();
    // With exceptions off, text that does not parse comes back as a discarded value instead of
    // throwing.
    Json value = Json::parse(text.str(), nullptr, false);
    if (value.is_discarded()) {
        error = path + " is not valid JSON";
        return std::nullopt;
    }
    fillBase(value, base);
    return value;
}

std::vector<int64_t> idList(const Json& object, const char* key) {
    std::vector<int64_t> ids;
    const auto it = object.find(key);
    // A missing or non-array key gives an empty list, and entries that are not integers are
    // skipped, so [3, "4", 5] reads as {3, 5}.
    if (it == object.end() || !it->is_array()) return ids;
    for (const Json& id : *it)
        if (id.is_number_integer()) ids.push_back(id.get<int64_t>());
    return ids;
}

Column readColumn(const Json& record) {
    Column column;
    column.id = intField(record, "id").value_or(0);
    if (const auto it = record.find("tree"); it != record.end() && it->is_array()) column.tree = *it;
    // A node without "id" is stored under 0, and a missing "pid" maps to 0, where isWithin's walk
    // stops.
    for (const Json& node : column.tree)
        column.parentOf[intField(node, "id").value_or(0)] = intField(node, "pid").value_or(0);
    return column;
}

Resource readResource(const Json& entry) {
    Resource resource;
    resource.id = intField(entry, "id").value_or(0);
    resource.type = intField(entry, "type").value_or(0);
    resource.column = intField(entry, "column").value_or(0);
    resource.node = intField(entry, "node").value_or(0);
    resource.people = idList(entry, "people");
    resource.related = idList(entry, "related");
    resource.record = entry;
    // Placement in the catalogue is ours; the record is what clients read.
    for (const char* key : {"column", "node", "people", "related"}) resource.record.erase(key);
    return resource;
}

Traveller readTraveller(const Json& entry) {
    Traveller traveller;
    traveller.id = intField(entry, "id").value_or(0);
    traveller.name = textField(entry, "name");
    if (const auto it = entry.find("resume"); it != entry.end() && it->is_array()) traveller.resume = *it;
    if (const auto it = entry.find("places"); it != entry.end() && it->is_array()) {
        for (const Json& place : *it) {
            Place read{place, idList(place, "info")};
            read.record.erase("info");
            traveller.places.push_back(std::move(read));
        }
    }
    // The comparison is on the texts, and the sort is stable, so places with equal "octime" keep
    // their file order.
    std::stable_sort(traveller.places.begin(), traveller.places.end(), [](const Place& a, const Place& b) {
        return textField(a.record, "octime") < textField(b.record, "octime");
    });
    return traveller;
}

}  // namespace

bool Column::isWithin(int64_t node, int64_t ancestor) const {
    // Bounded walk: a cycle in the data cannot loop.
    for (size_t steps = 0; steps <= parentOf.size() && node != 0; ++steps) {
        if (node == ancestor) return true;
        const auto it = parentOf.find(node);
        // A node absent from the tree counts as within only itself.
        if (it == parentOf.end()) return false;
        node = it->second;
    }
    return false;
}

std::optional<Catalogue> Catalogue::load(const std::string& dataDir, const std::string& resourceBase,
                                         std::string& error) {
    Catalogue catalogue;
    const char* const names[] = {"menu.json", "types.json", "version.json", "users.json", "comments.json",
                                 "resources.json", "people.json", "footprints.json"};
    Json files[std::size(names)];
    for (size_t i = 0; i < std::size(names); ++i) {
        auto value = readJson(dataDir, names[i], resourceBase, error);
        // The first file that cannot be read or parsed ends the load, with the message readJson
        // set.
        if (!value) return std::nullopt;
        files[i] = std::move(*value);
    }
    Json& menu = files[0];
    // is_object is tested first, so menu["columns"] is only reached on an object.
    if (!menu.is_object() || !menu["columns"].is_array()) {
        error = "menu.json needs a \"columns\" array";
        return std::nullopt;
    }
    for (Json& record : menu["columns"]) {
        catalogue.columns_.push_back(readColumn(record));
        // Clients receive the menu without trees; the trees live on only in each Column.
        record.erase("tree");
    }
    catalogue.menu_ = std::move(menu);
    catalogue.types_ = std::move(files[1]);
    catalogue.version_ = std::move(files[2]);
    catalogue.users_ = std::move(files[3]);
    catalogue.comments_ = std::move(files[4]);
    for (const Json& entry : files[5]) catalogue.resources_.push_back(readResource(entry));
    // When two people share an id, the later entry replaces the earlier one.
    for (const Json& entry : files[6]) catalogue.people_[intField(entry, "id").value_or(0)] = entry;
    for (const Json& entry : files[7]["persons"]) catalogue.travellers_.push_back(readTraveller(entry));
    if (!catalogue.types_.is_array() || !catalogue.version_.is_object() || !catalogue.users_.is_array() ||
        !catalogue.comments_.is_array()) {
        error = "types, users and comments are arrays and version is an object";
        return std::nullopt;
    }
    return catalogue;
}

const Column* Catalogue::column(int64_t id) const {
    // With duplicate ids, the first column in file order is returned.
    for (const Column& column : columns_)
        if (column.id == id) return &column;
    return nullptr;
}

const Resource* Catalogue::resource(int64_t id) const {
    for (const Resource& resource : resources_)
        if (resource.id == id) return &resource;
    return nullptr;
}

std::vector<const Resource*> Catalogue::inColumn(int64_t columnId, std::optional<int64_t> node) const {
    std::vector<const Resource*> rows;
    const Column* owner = column(columnId);
    for (const Resource& resource : resources_) {
        if (resource.column != columnId) continue;
        // With a node given, a resource is kept only if its column exists and its node is that
        // node or below it. Without a node, every resource of the column is kept, in file order.
        if (node && !(owner && owner->isWithin(resource.node, *node))) continue;
        rows.push_back(&resource);
    }
    return rows;
}

const Json* Catalogue::person(int64_t id) const {
    const auto it = people_.find(id);
    // The pointer refers into people_ and stays valid as long as the catalogue does.
    return it == people_.end() ? nullptr : &it->second;
}

}  // namespace content_server
