#pragma once
// The visitor of a walk over loaded cells. Every call answers true to go on; the defaults do.
// Begin and End come from the lock that starts the walk, the rest from the walk itself.
namespace qoz::res {

class CResData;

class IResVisitor {
 public:
  virtual ~IResVisitor() = default;
  virtual bool Begin(const CResData* root) { (void)root; return true; }
  virtual bool BeginDict(const CResData* cell) { (void)cell; return true; }
  virtual bool EndDict(const CResData* cell) { (void)cell; return true; }
  virtual bool BeginArray(const CResData* cell) { (void)cell; return true; }
  virtual bool EndArray(const CResData* cell) { (void)cell; return true; }
  // Answer false to keep the walk out of the designated subtree (a reference may name an ancestor).
  virtual bool BeginRef(const CResData* cell) { (void)cell; return true; }
  virtual bool EndRef(const CResData* cell) { (void)cell; return true; }
  virtual bool BeginFunction(const CResData* cell) { (void)cell; return true; }
  virtual bool EndFunction(const CResData* cell) { (void)cell; return true; }
  virtual bool Key(const CResData* cell) { (void)cell; return true; }
  virtual bool Value(const CResData* cell) { (void)cell; return true; }
  virtual bool End() { return true; }
};

}  // namespace qoz::res
