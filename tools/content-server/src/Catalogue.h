// The course catalogue of the data set: menu, columns with tree menus, resources, people,
// footprint places and the version record. Read once at start; immutable afterwards.
#pragma once

#include "JsonFields.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace content_server {

struct Column {
    int64_t id = 0;
    Json tree = Json::array();           // flat {"id","pid","name"} nodes, parents first
    std::map<int64_t, int64_t> parentOf; // node id -> parent id

    bool hasTree() const { return !tree.empty(); }
    bool isWithin(int64_t node, int64_t ancestor) const;   // node is ancestor or below it
};

struct Resource {
    int64_t id = 0;
    int64_t type = 0;
    int64_t column = 0;
    int64_t node = 0;                    // tree node of its column; 0 = none
    std::vector<int64_t> people;         // related people
    std::vector<int64_t> related;        // related resources, most relevant first; none: its column's others
    Json record;                         // the keys a client reads, "{base}" already filled in
};

struct Place {
    Json record;                         // "ocaddr", "latitude", "longitude", "octime"
    std::vector<int64_t> resources;      // its "info" list
};

struct Traveller {
    int64_t id = 0;
    std::string name;
    std::vector<Place> places;           // in date order
    Json resume = Json::array();         // text résumé entries {"title","created","resource"}
};

class Catalogue {
public:
    // Reads DIR/*.json; every "{base}" in a text becomes resourceBase ("http://host:port").
    static std::optional<Catalogue> load(const std::string& dataDir, const std::string& resourceBase,
                                         std::string& error);

    const Json& menu() const { return menu_; }          // "title", "logo", "columns"
    const Json& types() const { return types_; }
    const Json& version() const { return version_; }
    const Json& seedUsers() const { return users_; }
    const Json& seedComments() const { return comments_; }

    const Column* column(int64_t id) const;
    const Resource* resource(int64_t id) const;
    const std::vector<Resource>& resources() const { return resources_; }
    std::vector<const Resource*> inColumn(int64_t columnId, std::optional<int64_t> node) const;
    const Json* person(int64_t id) const;
    const std::vector<Traveller>& travellers() const { return travellers_; }

private:
    Json menu_, types_, version_, users_, comments_;
    std::vector<Column> columns_;
    std::vector<Resource> resources_;
    std::map<int64_t, Json> people_;
    std::vector<Traveller> travellers_;
};

}  // namespace content_server
