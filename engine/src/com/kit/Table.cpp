#include "com/kit/Table.h"

#include <cstring>

namespace qoz::com::kit {

void Table::Cell::Clear() {
  isEmpty = true;
  i = 0;
  c.clear();
  ptr = nullptr;
}

void Table::Cell::Set(double value) {
  Clear();
  isEmpty = false;
  i = value;
}

void Table::Cell::Set(const char* text) {
  Clear();
  if (!text) return;
  const size_t n = std::strlen(text);
  c.assign(text, text + n + 1);
  isEmpty = false;
}

void Table::Cell::Set(const char* bytes, u32 size) {
  Clear();
  if (bytes && size) c.assign(bytes, bytes + size);
  isEmpty = false;
}

void Table::Cell::SetPtr(void* p) {
  Clear();
  ptr = p;
  isEmpty = false;
}

bool Table::Cell::Get(double* out) const {
  if (isEmpty) return false;
  *out = i;
  return true;
}

bool Table::Cell::Get(int* out) const {
  if (isEmpty) return false;
  *out = int(i);
  return true;
}

bool Table::Cell::EqualTo(const Cell& other, ColumnType type) const {
  if (isEmpty || other.isEmpty) return false;
  switch (type) {
    case NUMERIC: return i == other.i;
    case STRING: return std::strcmp(GetText(), other.GetText()) == 0;
    case BINARY: return c == other.c;
    case POINTER: return ptr == other.ptr;
  }
  return false;
}

Table::Table(const Table& other) { *this = other; }

Table& Table::operator=(const Table& other) {
  if (this == &other) return *this;
  Clear();
  mColumns = other.mColumns;
  for (const auto& [id, row] : other.mRows) mRows[id] = new Row(*row);
  return *this;
}

Table::~Table() { Clear(); }

void Table::Clear() {
  for (auto& [id, row] : mRows) delete row;
  mRows.clear();
  mColumns.clear();
}

u32 Table::AddColumn(const char* name, ColumnType type) {
  if (!name || !*name) return kNoColumn;
  const u32 existing = ColumnIndex(name);
  if (existing != kNoColumn) return existing;
  mColumns.push_back({name, type});
  for (auto& [id, row] : mRows) row->cells.emplace_back();
  return u32(mColumns.size() - 1);
}

void Table::RemoveColumn(u32 index) {
  if (index >= mColumns.size()) return;
  mColumns.erase(mColumns.begin() + index);
  for (auto& [id, row] : mRows) row->cells.erase(row->cells.begin() + index);
}

u32 Table::ColumnIndex(const char* name) const {
  if (!name) return kNoColumn;
  for (u32 k = 0; k < mColumns.size(); ++k)
    if (mColumns[k].columnName == name) return k;
  return kNoColumn;
}

const char* Table::ColumnName(u32 index) const { return index < mColumns.size() ? mColumns[index].columnName.c_str() : nullptr; }

Table::ColumnType Table::GetColumnType(u32 index) const { return index < mColumns.size() ? mColumns[index].columnType : NUMERIC; }

Table::Row* Table::AddRow(u32 rowId) {
  if (mRows.count(rowId)) return nullptr;
  Row* row = new Row;
  row->cells.resize(mColumns.size());
  mRows[rowId] = row;
  return row;
}

Table::Row* Table::AddRow(u32 rowId, const std::vector<Cell>& cells) {
  Row* row = AddRow(rowId);
  if (!row) return nullptr;
  for (u32 k = 0; k < cells.size() && k < row->cells.size(); ++k) row->cells[k] = cells[k];
  return row;
}

bool Table::RemoveRow(u32 rowId) {
  auto it = mRows.find(rowId);
  if (it == mRows.end()) return false;
  delete it->second;
  mRows.erase(it);
  return true;
}

Table::Row* Table::GetRowByID(u32 rowId) const {
  auto it = mRows.find(rowId);
  return it == mRows.end() ? nullptr : it->second;
}

Table::Row* Table::GetRowByIndex(u32 index, u32* rowId) const {
  if (index >= mRows.size()) return nullptr;
  auto it = mRows.begin();
  std::advance(it, index);
  if (rowId) *rowId = it->first;
  return it->second;
}

bool Table::UpdateCell(u32 rowId, u32 column, double value) {
  Row* row = GetRowByID(rowId);
  if (!row || column >= mColumns.size() || mColumns[column].columnType != NUMERIC) return false;
  row->cells[column].Set(value);
  return true;
}

bool Table::UpdateCell(u32 rowId, u32 column, const char* text) {
  Row* row = GetRowByID(rowId);
  if (!row || column >= mColumns.size() || mColumns[column].columnType != STRING) return false;
  row->cells[column].Set(text);
  return true;
}

bool Table::UpdateCell(u32 rowId, u32 column, u32 size, const char* bytes) {
  Row* row = GetRowByID(rowId);
  if (!row || column >= mColumns.size() || mColumns[column].columnType != BINARY) return false;
  row->cells[column].Set(bytes, size);
  return true;
}

bool Table::UpdateCellPtr(u32 rowId, u32 column, void* p) {
  Row* row = GetRowByID(rowId);
  if (!row || column >= mColumns.size() || mColumns[column].columnType != POINTER) return false;
  row->cells[column].SetPtr(p);
  return true;
}

bool Table::RowPasses(const Row& row, const FilterQuery* filters, u32 numFilters) const {
  for (u32 f = 0; f < numFilters; ++f) {
    const FilterQuery& q = filters[f];
    const u32 column = q.columnName[0] ? ColumnIndex(q.columnName) : q.columnIndex;
    if (column >= mColumns.size()) return false;
    const Cell& cell = row.cells[column];
    const ColumnType type = mColumns[column].columnType;
    if (q.operation == QF_IS_EMPTY) {
      if (!cell.isEmpty) return false;
      continue;
    }
    if (q.operation == QF_NOT_EMPTY) {
      if (cell.isEmpty) return false;
      continue;
    }
    if (!q.cellValue) return false;
    const Cell& value = *q.cellValue;
    if (q.operation == QF_EQUAL) {
      if (!cell.EqualTo(value, type)) return false;
      continue;
    }
    if (q.operation == QF_NOT_EQUAL) {
      if (cell.EqualTo(value, type)) return false;
      continue;
    }
    if (cell.isEmpty || value.isEmpty) return false;
    int order;
    if (type == NUMERIC) order = cell.i < value.i ? -1 : (cell.i > value.i ? 1 : 0);
    else if (type == STRING) order = std::strcmp(cell.GetText(), value.GetText());
    else return false;
    bool ok = false;
    switch (q.operation) {
      case QF_GREATER_THAN: ok = order > 0; break;
      case QF_GREATER_THAN_EQ: ok = order >= 0; break;
      case QF_LESS_THAN: ok = order < 0; break;
      case QF_LESS_THAN_EQ: ok = order <= 0; break;
      default: break;
    }
    if (!ok) return false;
  }
  return true;
}

void Table::QueryTable(const u32* columnIndices, u32 numColumns, const FilterQuery* filters, u32 numFilters,
                       const u32* rowIds, u32 numRowIds, Table* result) const {
  if (!result || result == this) return;
  result->Clear();
  std::vector<u32> columns;
  if (columnIndices && numColumns) {
    for (u32 k = 0; k < numColumns; ++k)
      if (columnIndices[k] < mColumns.size()) columns.push_back(columnIndices[k]);
  } else {
    for (u32 k = 0; k < mColumns.size(); ++k) columns.push_back(k);
  }
  for (u32 k : columns) result->mColumns.push_back(mColumns[k]);
  auto take = [&](u32 id, const Row& row) {
    if (!RowPasses(row, filters, numFilters)) return;
    Row* out = result->AddRow(id);
    if (!out) return;
    for (u32 k = 0; k < columns.size(); ++k) out->cells[k] = row.cells[columns[k]];
  };
  if (rowIds && numRowIds) {
    for (u32 r = 0; r < numRowIds; ++r)
      if (const Row* row = GetRowByID(rowIds[r])) take(rowIds[r], *row);
  } else {
    for (const auto& [id, row] : mRows) take(id, *row);
  }
}

void Table::SerializeCell(const Cell& cell, ColumnType type, BitStream* bs) {
  const bool empty = cell.isEmpty || type == POINTER;
  bs->Write(empty);
  if (empty) return;
  if (type == NUMERIC) {
    bs->Write(cell.i);
  } else {
    bs->Write(u32(cell.c.size()));
    if (!cell.c.empty()) bs->Write(cell.c.data(), u32(cell.c.size()));
  }
}

bool Table::DeserializeCell(BitStream* bs, Cell* cell, ColumnType type) {
  const u32 start = bs->GetReadOffset();
  bool empty = true;
  if (!bs->Read(empty)) return false;
  cell->Clear();
  if (empty) return true;
  if (type == POINTER) {
    bs->SetReadOffset(start);
    return false;
  }
  if (type == NUMERIC) {
    double v;
    if (!bs->Read(v)) {
      bs->SetReadOffset(start);
      return false;
    }
    cell->Set(v);
    return true;
  }
  u32 size = 0;
  if (!bs->Read(size) || size > bs->GetNumberOfUnreadBits() / 8) {
    bs->SetReadOffset(start);
    return false;
  }
  cell->c.resize(size);
  if (size) bs->Read(cell->c.data(), size);
  // A text always ends with its terminator, whatever the bytes said.
  if (type == STRING && (cell->c.empty() || cell->c.back() != 0)) cell->c.push_back(0);
  cell->isEmpty = false;
  return true;
}

void Table::SerializeTable(const Table& table, BitStream* bs) {
  bs->Write(u16(table.mColumns.size()));
  for (const ColumnDescriptor& column : table.mColumns) {
    RakString::Serialize(column.columnName.c_str(), bs);
    bs->Write(u8(column.columnType));
  }
  bs->Write(u32(table.mRows.size()));
  for (const auto& [id, row] : table.mRows) {
    bs->Write(id);
    for (u32 k = 0; k < table.mColumns.size(); ++k) SerializeCell(row->cells[k], table.mColumns[k].columnType, bs);
  }
}

bool Table::DeserializeTable(BitStream* bs, Table* table, u32 maxColumns) {
  table->Clear();
  const u32 start = bs->GetReadOffset();
  auto fail = [&] {
    table->Clear();
    bs->SetReadOffset(start);
    return false;
  };
  u16 columnCount = 0;
  if (!bs->Read(columnCount)) return fail();
  // Each column needs at least its name's length and its type.
  if (columnCount > maxColumns || u64(columnCount) * 24 > bs->GetNumberOfUnreadBits()) return fail();
  for (u32 k = 0; k < columnCount; ++k) {
    RakString name;
    u8 type = 0;
    // A column is found by its name as a text: one with a NUL inside could never be named.
    if (!name.Deserialize(bs) || !bs->Read(type) || type > POINTER || name.IsEmpty() ||
        std::strlen(name.C_String()) != name.GetLength())
      return fail();
    if (table->ColumnIndex(name.C_String()) != kNoColumn) return fail();
    table->mColumns.push_back({name.C_String(), ColumnType(type)});
  }
  u32 rowCount = 0;
  if (!bs->Read(rowCount)) return fail();
  // Each row needs its id and one bit per cell.
  if (u64(rowCount) * (32 + columnCount) > bs->GetNumberOfUnreadBits()) return fail();
  for (u32 r = 0; r < rowCount; ++r) {
    u32 id = 0;
    if (!bs->Read(id)) return fail();
    Row* row = table->AddRow(id);
    if (!row) return fail();
    for (u32 k = 0; k < columnCount; ++k)
      if (!DeserializeCell(bs, &row->cells[k], table->mColumns[k].columnType)) return fail();
  }
  return true;
}

void Table::SerializeFilterQuery(const FilterQuery& query, BitStream* bs) {
  RakString::Serialize(query.columnName, bs);
  bs->Write(query.columnIndex);
  bs->Write(u8(query.operation));
  bs->Write(u8(query.cellType));
  static const Cell kEmpty;
  SerializeCell(query.cellValue ? *query.cellValue : kEmpty, query.cellType, bs);
}

bool Table::DeserializeFilterQuery(BitStream* bs, FilterQuery* query) {
  if (!query->cellValue) return false;
  const u32 start = bs->GetReadOffset();
  char name[sizeof(query->columnName)];
  u32 index = 0;
  u8 operation = 0, type = 0;
  if (!RakString::Deserialize(name, sizeof(name), bs) || !bs->Read(index) || !bs->Read(operation) || !bs->Read(type) ||
      operation > QF_NOT_EMPTY || type > POINTER || !DeserializeCell(bs, query->cellValue, ColumnType(type))) {
    bs->SetReadOffset(start);
    return false;
  }
  std::memcpy(query->columnName, name, sizeof(name));
  query->columnIndex = index;
  query->operation = FilterQueryType(operation);
  query->cellType = ColumnType(type);
  return true;
}

}  // namespace qoz::com::kit
