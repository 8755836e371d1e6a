#pragma once
// The visitor of a walk over an editable tree (CEditResRef::Enumerate). Every call answers true to
// go on; the defaults do. Begin receives the reference the walk starts from.
#include "res/CEditResRef.h"

namespace qoz::res {

class IEditResVisitor {
 public:
  virtual ~IEditResVisitor() = default;
  virtual bool Begin(const CEditResRef& top) { (void)top; return true; }
  virtual bool BeginDict(const CEditResRef& cell) { (void)cell; return true; }
  virtual bool EndDict(const CEditResRef& cell) { (void)cell; return true; }
  virtual bool BeginArray(const CEditResRef& cell) { (void)cell; return true; }
  virtual bool EndArray(const CEditResRef& cell) { (void)cell; return true; }
  // Answer false to keep the walk out of the reference's path array; EndRef still comes.
  virtual bool BeginRef(const CEditResRef& cell) { (void)cell; return true; }
  virtual bool EndRef(const CEditResRef& cell) { (void)cell; return true; }
  virtual bool Key(const CEditResRef& cell) { (void)cell; return true; }
  virtual bool Value(const CEditResRef& cell) { (void)cell; return true; }
  virtual bool BeginFunction(const CEditResRef& cell) { (void)cell; return true; }
  virtual bool EndFunction(const CEditResRef& cell) { (void)cell; return true; }
  virtual bool End() { return true; }
};

}  // namespace qoz::res
