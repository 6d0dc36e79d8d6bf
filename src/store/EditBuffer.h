// The record a table component is editing or appending: one value per field
// until it is posted or cancelled, and the record it replaces.
#pragma once

#include <cstdint>
#include <vector>

#include "paradox/PxTypes.h"

namespace store {

enum class DataSetState { Inactive, Browse, Edit, Insert };

class EditBuffer {
 public:
  DataSetState state() const { return state_; }
  bool editing() const { return state_ == DataSetState::Edit || state_ == DataSetState::Insert; }

  void opened() { state_ = DataSetState::Browse; }
  void closed() {
    state_ = DataSetState::Inactive;
    values_.clear();
  }
  // A new blank record of `fields` fields. The values are blanked where
  // they are, their texts' storage kept for the next record's.
  void startInsert(size_t fields) {
    values_.resize(fields);
    for (px::Value& v : values_) {
      v.kind = px::Value::Kind::Null;
      v.i = 0;
      v.d = 0;
      v.s.clear();
    }
    state_ = DataSetState::Insert;
  }
  // Record `rec` with its current values.
  void startEdit(uint32_t rec, std::vector<px::Value> values) {
    values_ = std::move(values);
    rec_ = rec;
    state_ = DataSetState::Edit;
  }
  // Back to browsing; the values are no longer read (kept for their storage).
  void finish() { state_ = DataSetState::Browse; }

  // REQUIRES: editing().
  const px::Value& value(int field) const { return values_[size_t(field)]; }
  void set(int field, px::Value v) { values_[size_t(field)] = std::move(v); }
  // The field's value to be written in place (a text into the storage it has).
  px::Value& slot(int field) { return values_[size_t(field)]; }
  const std::vector<px::Value>& values() const { return values_; }
  // The record being edited (Edit state).
  uint32_t record() const { return rec_; }

 private:
  DataSetState state_ = DataSetState::Inactive;
  std::vector<px::Value> values_;
  uint32_t rec_ = 0;
};

}  // namespace store
