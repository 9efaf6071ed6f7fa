#include "fixtures.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>

#include "hex.h"
#include "process.h"

namespace morv_test::fixtures {

namespace fs = std::filesystem;

namespace {

const Json::Value kNull;

std::vector<unsigned char> hex_bytes(const Json::Value& v) {
  if (!v.isString()) return {};
  return from_hex(v.asString());
}

std::string text(const Json::Value& rec, const char* key) {
  const Json::Value& v = rec[key];
  return v.isString() ? v.asString() : std::string();
}

const Json::Value* find_record(std::string_view id) {
  const Json::Value& m = manifest();
  std::string name(id);
  std::string km;
  if (auto slash = name.find('/'); slash != std::string::npos) {
    km = name.substr(slash + 1);
    name.resize(slash);
  }
  const Json::Value* rec = nullptr;
  if (name == "server") {
    rec = &m["server"];
  } else if (m["certificates"].isMember(name)) {
    rec = &m["certificates"][name];
  } else if (m["authorities"].isMember(name)) {
    rec = &m["authorities"][name];
  }
  if (rec != nullptr && !km.empty()) {
    rec = (km == "km" && rec->isMember("km")) ? &(*rec)["km"] : nullptr;
  }
  return (rec != nullptr && rec->isObject()) ? rec : nullptr;
}

std::vector<Listed> read_listing(const Json::Value& list) {
  std::vector<Listed> out;
  for (const auto& e : list) {
    Listed l;
    l.index = std::stoi(e["index"].asString());
    l.folder = e["folder"].asString();
    l.certificate = e["certificate"].asString();
    l.has_key = e["has_key"].asBool();
    l.has_km = e["has_km"].asBool();
    out.push_back(std::move(l));
  }
  return out;
}

// Copies `from` to `to` recursively, keeping symbolic links as links and
// replacing files and links that are already there.
bool copy_tree(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  auto st = fs::symlink_status(from, ec);
  if (!ec && fs::is_symlink(st)) {
    if (fs::is_symlink(fs::symlink_status(to)) || fs::exists(to)) fs::remove_all(to, ec);
    fs::copy_symlink(from, to, ec);
  } else if (!ec && fs::is_directory(st)) {
    fs::create_directories(to, ec);
    for (auto it = fs::directory_iterator(from, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
      if (!copy_tree(it->path(), to / it->path().filename())) return false;
    }
  } else if (!ec) {
    fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
  }
  if (ec) {
    ADD_FAILURE() << "cannot copy " << from << " to " << to << ": " << ec.message();
    return false;
  }
  return true;
}

}  // namespace

std::string dir() { return MORV_FIXTURES_DIR; }

std::string path(std::string_view relative) { return dir() + "/" + std::string(relative); }

const Json::Value& manifest() {
  static const std::unique_ptr<Json::Value> value = [] {
    auto v = std::make_unique<Json::Value>();
    std::ifstream in(path("manifest.json"), std::ios::binary);
    if (!in) return v;
    Json::CharReaderBuilder builder;
    std::string errors;
    if (!Json::parseFromStream(builder, in, v.get(), &errors)) *v = Json::Value();
    return v;
  }();
  if (!value->isObject()) {
    ADD_FAILURE() << "no readable fixture manifest at " << path("manifest.json")
                  << " (build the `fixtures` target)";
    return kNull;
  }
  return *value;
}

const std::vector<std::string>& key_forms() {
  static const std::vector<std::string> forms = {"seed-pbkdf1", "seed-pbkdf1-fixediv",
                                                 "pbes2-seed", "pbes2-3des"};
  return forms;
}

std::string Certificate::key_file(std::string_view form) const {
  if (record != nullptr) {
    const Json::Value& f = (*record)["forms"][std::string(form)]["file"];
    if (f.isString()) return path(f.asString());
  }
  ADD_FAILURE() << "fixture " << id << " has no key in the form " << form;
  return {};
}

const Certificate& certificate(std::string_view id) {
  static std::map<std::string, Certificate, std::less<>> cache;
  static const Certificate empty;
  if (auto it = cache.find(id); it != cache.end()) return it->second;
  const Json::Value* rec = find_record(id);
  if (rec == nullptr) {
    ADD_FAILURE() << "no fixture certificate named " << id;
    return empty;
  }
  Certificate c;
  c.id = std::string(id);
  c.kind = text(*rec, "kind");
  c.der = path(text(*rec, "der"));
  c.pem = path(text(*rec, "pem"));
  c.password = text(*rec, "password");
  c.random = hex_bytes((*rec)["random"]);
  c.store_form = text(*rec, "store_form");
  if (rec->isMember("rsa_private_key")) c.rsa_private_key = path(text(*rec, "rsa_private_key"));
  if (rec->isMember("private_key_info")) c.private_key_info = path(text(*rec, "private_key_info"));
  c.subject = text(*rec, "subject");
  c.issuer = text(*rec, "issuer");
  c.serial_text = text(*rec, "serial_text");
  c.key_usage = text(*rec, "key_usage");
  c.authority = text(*rec, "authority");
  c.record = rec;
  return cache.emplace(std::string(id), std::move(c)).first->second;
}

namespace {

std::string file_in(const char* section, std::string_view name) {
  const Json::Value& f = manifest()[section][std::string(name)]["file"];
  if (f.isString()) return path(f.asString());
  ADD_FAILURE() << "no fixture " << section << " entry named " << name;
  return {};
}

}  // namespace

std::string openssl_key_file(std::string_view form) { return file_in("openssl_keys", form); }

std::string bad_key_file(std::string_view name) { return file_in("bad_keys", name); }

std::vector<std::string> user_ids() {
  std::vector<std::string> ids;
  const Json::Value& certs = manifest()["certificates"];
  // The manifest lists them in order u01, u02, ...; jsoncpp sorts member
  // names, which keeps that order.
  for (const auto& name : certs.getMemberNames()) ids.push_back(name);
  return ids;
}

std::vector<Listed> home_listing() { return read_listing(manifest()["stores"]["home"]["listing"]); }

std::string home_folder(const std::string& user) {
  for (const Listed& l : home_listing())
    if (l.certificate == user) return path("store/home/" + l.folder);
  ADD_FAILURE() << "no folder for " << user;
  return {};
}

std::vector<Listed> volume_listing(std::string_view volume) {
  const Json::Value& lists = manifest()["stores"]["volumes"]["listings"];
  std::string name(volume);
  if (!lists.isMember(name)) {
    ADD_FAILURE() << "no fixture volume named " << volume;
    return {};
  }
  return read_listing(lists[name]["listing"]);
}

std::vector<std::string> volume_names() {
  std::vector<std::string> out;
  for (const auto& v : manifest()["stores"]["volumes"]["volumes"]) out.push_back(v.asString());
  return out;
}

void install_home(const std::string& home) {
  copy_tree(path(text(manifest()["stores"]["home"], "root")), home);
}

void install_volumes(const std::string& volumes) {
  copy_tree(path(text(manifest()["stores"]["volumes"], "root")), volumes);
}

StoreTree::StoreTree() {
  install_home(home());
  install_volumes(volumes());
}

MadeFiles::MadeFiles(std::string_view script) {
  auto r = run_process({"/usr/bin/python3", std::string(MORV_SOURCE_DIR) + "/" + std::string(script), dir(), path()});
  m_made = r.status == 0;
  if (!m_made) m_error = r.out + r.err;
}

}  // namespace morv_test::fixtures
