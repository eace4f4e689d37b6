#pragma once
// How the catalogue is organised: the size grids (GRADE: up to 30 size labels
// by position), the sizes of one grid or of every grid (procedure
// P_GRADE_TAMANHOS), and the product groups that serve as categories
// (VWS_GRUPOS). Grids and groups changed since DATA_UPDATE (above 0), by their
// export stamp or, never exported, their creation date.
#include <cstdint>
#include <string>

#include "qry_catalog_base.h"

namespace orv {

class TOrvQryCatalogAttributes : public TOrvQryCatalogBase {
 public:
  using TOrvQryCatalogBase::TOrvQryCatalogBase;
  void SetDATA_UPDATE(TDateTime value) { FDATA_UPDATE = value; }

  std::int32_t GetCODIGO_GRADE() const { return Int(0); }
  std::string GetDESCRICAO_GRADE() const { return Text(1); }
  std::int32_t GetTAMANHO_GRADE() const { return Int(2); }
  // Position 1 to 30.
  std::string GetGRADE(int position) const { return Text(2 + static_cast<std::size_t>(position)); }

 protected:
  void BuildSQL() override;

 private:
  TDateTime FDATA_UPDATE = 0;
};

// With LISTAR_APPS only the groups shown in the apps, by description;
// otherwise every group by code.
class TOrvQryCategories : public TOrvQryCatalogBase {
 public:
  using TOrvQryCatalogBase::TOrvQryCatalogBase;
  void SetDATA_UPDATE(TDateTime value) { FDATA_UPDATE = value; }
  void SetLISTAR_APPS(bool value) { FLISTAR_APPS = value; }

  std::int32_t GetCODIGO_GRUPO() const { return Int(0); }
  std::string GetDESCRICAO_GRUPO() const { return Trimmed(1); }
  std::int32_t GetGRUPO() const { return Int(2); }
  std::string GetGRAUCD() const { return Trimmed(3); }
  std::int32_t GetCODIGO_GRUPO_PAI() const { return Int(4); }
  std::string GetDESCRICAO_GRUPO_PAI() const { return Trimmed(5); }

 protected:
  void BuildSQL() override;

 private:
  TDateTime FDATA_UPDATE = 0;
  bool FLISTAR_APPS = false;
};

// GRADE above 0: that grid's sizes with their positions; otherwise every
// distinct size label of all grids, with grid and position -1.
class TOrvQryGradeTamahos : public TOrvQryCatalogBase {
 public:
  using TOrvQryCatalogBase::TOrvQryCatalogBase;
  void SetGRADE(std::int32_t value) { FGRADE = value; }

  std::int32_t GetGRADE() const { return Int(0); }
  std::int32_t GetPOSICAO() const { return Int(1); }
  std::string GetTAMANHO() const { return Text(2); }

 protected:
  void InitializeParams() override { FGRADE = -1; }
  void BuildSQL() override;

 private:
  std::int32_t FGRADE = -1;
};

}  // namespace orv
