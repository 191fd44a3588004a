#include "manager/ImportIdents.h"

#include "manager/ImportRecords.h"
#include "platform/MessageBox.h"

std::string ImportIdents::Cut(const std::string& name) const { return ImportText(name, width_); }

void ImportIdents::Reserve(const std::string& name) { reserved_.insert(Cut(name)); }

std::string ImportIdents::Take(const std::string& name) {
    const std::string ident = Cut(name);
    if (ident.empty()) {
        ++blank_;
        return ident;
    }
    const auto owner = owner_.find(ident);
    if (owner == owner_.end() || owner->second == name) {
        owner_[ident] = name;
        return ident;
    }
    for (unsigned n = 1;; ++n) {
        const std::string number = std::to_string(n);
        if (number.size() >= width_) break;
        const std::string numbered = ImportText(ident.substr(0, width_ - number.size()), width_) + number;
        if (reserved_.count(numbered) || owner_.count(numbered)) continue;
        owner_[numbered] = name;
        renamed_.push_back(name + " as " + numbered + " (" + ident + " is " + owner->second + ")");
        return numbered;
    }
    return ident;
}

void ImportIdents::Report() const {
    if (blank_ > 0) platform::ShowMessage(std::to_string(blank_) + " waypoints had no ident and were left out");
    if (renamed_.empty()) return;
    ShowNameList(std::to_string(renamed_.size()) +
                     " waypoints' names cut to an ident an earlier waypoint of the file has; they were stored as:",
                 renamed_);
}
