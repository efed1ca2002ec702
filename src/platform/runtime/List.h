// A 0-indexed list with checked access, as the framework's arrays behave.
#pragma once

#include <cstdint>
#include <new>
#include <stdexcept>
#include <utility>
#include <vector>

#include "platform/runtime/RuntimeException.h"

template <typename T>
class List {
 public:
  List() = default;
  // A list whose upper bound is upperBound (upperBound + 1 default elements).
  explicit List(int32_t upperBound) { Resize(upperBound); }

  int32_t UpperBound() const { return static_cast<int32_t>(items_.size()) - 1; }
  // New elements are default values; below -1 counts as -1. A size the
  // memory cannot hold raises OutOfMemoryException, like every growth here;
  // so does an upper bound of INT32_MAX, past which UpperBound() and every
  // loop up to it would overflow.
  void Resize(int32_t upperBound) {
    if (upperBound >= kMaxSize) throw OutOfMemoryException("Not enough memory for a list");
    Grow([&] { items_.resize(upperBound < 0 ? 0 : static_cast<size_t>(upperBound) + 1); });
  }

  // Raise OutOfBoundsException outside 0..UpperBound().
  const T& At(int32_t index) const { return items_[Check(index)]; }
  T& At(int32_t index) { return items_[Check(index)]; }
  void Set(int32_t index, T value) { items_[Check(index)] = std::move(value); }
  void Remove(int32_t index) { items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(Check(index))); }
  // Inserting at UpperBound() + 1 appends.
  void Insert(int32_t index, T value) {
    if (index < 0 || index > UpperBound() + 1) throw OutOfBoundsException();
    GrowByOne([&] { items_.insert(items_.begin() + index, std::move(value)); });
  }
  void Append(T value) {
    GrowByOne([&] { items_.push_back(std::move(value)); });
  }

  typename std::vector<T>::const_iterator begin() const { return items_.begin(); }
  typename std::vector<T>::const_iterator end() const { return items_.end(); }

 private:
  static constexpr int32_t kMaxSize = INT32_MAX;

  template <typename F>
  void Grow(F&& grow) {
    try {
      grow();
    } catch (const std::bad_alloc&) {
      throw OutOfMemoryException("Not enough memory for a list");
    } catch (const std::length_error&) {
      throw OutOfMemoryException("Not enough memory for a list");
    }
  }
  template <typename F>
  void GrowByOne(F&& grow) {
    if (items_.size() >= static_cast<size_t>(kMaxSize)) throw OutOfMemoryException("Not enough memory for a list");
    Grow(std::forward<F>(grow));
  }
  size_t Check(int32_t index) const {
    if (index < 0 || index > UpperBound()) throw OutOfBoundsException();
    return static_cast<size_t>(index);
  }
  std::vector<T> items_;
};
