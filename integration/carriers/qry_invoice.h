#pragma once
// The invoice a shipment order is made from: the invoice with its issuing
// company, its receiver (P_DESTINATARIO), its delivery address, its
// authorised NF-e and its transporter; and the invoice's product items.
#include <cstdint>
#include <string>

#include "date_time.h"
#include "db_query_base.h"

namespace orv {

class TOrvQryInvoice : public TOrvDBQueryBase {
 public:
  using TOrvDBQueryBase::TOrvDBQueryBase;

  void SetCODIGO_FATURA(std::int32_t value) { FCODIGO_FATURA = value; }

  // Texts are trimmed; a null number reads 0.
  std::int32_t GetCODIGO_FATURA() const { return FieldAsIntegerOrZero(Fields(0)); }
  std::int32_t GetCODIGO_PEDIDO() const { return FieldAsIntegerOrZero(Fields(1)); }
  std::string GetPESO_BRUTO() const { return Text(2); }
  std::string GetPESO_LIQUIDO() const { return Text(3); }
  std::int32_t GetCODIGO_TRANSPORTE() const { return FieldAsIntegerOrZero(Fields(4)); }
  std::string GetNOTA_FISCAL() const { return Text(5); }
  std::string GetMODELO_FATURA() const { return Text(6); }
  std::string GetSERIE_FATURA() const { return Text(7); }
  TDateTime GetEMISSAO_FATURA() const { return Fields(8).IsNull() ? 0 : Fields(8).AsDateTime(); }
  double GetTOTAL_FATURA() const { return Number(9); }
  std::string GetOBS_FATURA() const { return Text(10); }
  std::string GetVOLUMES_FATURA() const { return Text(11); }
  std::int32_t GetFILIAL_FATURA() const { return FieldAsIntegerOrZero(Fields(12)); }
  std::string GetFILIAL_FANTASIA() const { return Text(13); }
  std::string GetFILIAL_NOME() const { return Text(14); }
  std::string GetFILIAL_CNPJ() const { return Text(15); }
  std::string GetFILIAL_IE() const { return Text(16); }
  std::string GetFILIAL_EMAIL() const { return Text(17); }
  std::string GetFILIAL_SITE() const { return Text(18); }
  std::string GetFILIAL_TELEFONE() const { return Text(19); }
  std::string GetFILIAL_FAX() const { return Text(20); }
  std::string GetFILIAL_EMAIL_1() const { return Text(21); }
  std::string GetFILIAL_LOGRADOURO() const { return Text(22); }
  std::string GetFILIAL_LOGRADOURO_NUMERO() const { return Text(23); }
  std::string GetFILIAL_COMPLEMENTO() const { return Text(24); }
  std::string GetFILIAL_BAIRRO() const { return Text(25); }
  std::string GetFILIAL_NOME_CIDADE() const { return Text(26); }
  std::string GetFILIAL_UF_CIDADE() const { return Text(27); }
  std::string GetFILIAL_CEP() const { return Text(28); }
  std::int32_t GetFILIAL_CODIGO_CIDADE() const { return FieldAsIntegerOrZero(Fields(29)); }
  std::int32_t GetFILIAL_CODIGO_UF() const { return FieldAsIntegerOrZero(Fields(30)); }
  std::string GetDEST_FANTASIA() const { return Text(31); }
  std::string GetDEST_NOME_COMPLETO() const { return Text(32); }
  std::string GetDEST_CPF_CNPJ() const { return Text(33); }
  std::string GetDEST_RG_IE() const { return Text(34); }
  std::string GetDEST_PESSOA() const { return Text(35); }
  std::string GetDEST_ENDPRI_LOGRAD() const { return Text(36); }
  std::string GetDEST_ENDPRI_NUMERO() const { return Text(37); }
  std::string GetDEST_ENDPRI_COMPLEM() const { return Text(38); }
  std::string GetDEST_ENDPRI_BAIRRO() const { return Text(39); }
  std::string GetDEST_ENDPRI_CIDADE() const { return Text(40); }
  std::string GetDEST_ENDPRI_UF() const { return Text(41); }
  std::int32_t GetDEST_ENDPRI_CODIGO_CIDADE() const { return FieldAsIntegerOrZero(Fields(42)); }
  std::int32_t GetDEST_ENDPRI_CODIGO_PAIS() const { return FieldAsIntegerOrZero(Fields(43)); }
  std::int32_t GetDEST_ENDPRI_CODIGO_UF() const { return FieldAsIntegerOrZero(Fields(44)); }
  std::string GetDEST_ENDPRI_CEP() const { return Text(45); }
  std::string GetDEST_FONE() const { return Text(46); }
  std::string GetDEST_FAX() const { return Text(47); }
  std::string GetDEST_CELULAR() const { return Text(48); }
  std::string GetDEST_EMAILS() const { return Text(49); }
  std::string GetDEST_SITES() const { return Text(50); }
  std::string GetDEST_FONE_DDD() const { return Text(51); }
  std::string GetDEST_FAX_DDD() const { return Text(52); }
  std::string GetDEST_CEL_DDD() const { return Text(53); }
  std::string GetDEST_FONE_NUMERO() const { return Text(54); }
  std::string GetDEST_FAX_NUMERO() const { return Text(55); }
  std::string GetDEST_CEL_NUMERO() const { return Text(56); }
  std::int32_t GetENDENTR_SEQUENCIA() const { return FieldAsIntegerOrZero(Fields(57)); }
  std::string GetENDENTR_IDENTIFICACAO() const { return Text(58); }
  std::string GetENDENTR_LOGRADOURO() const { return Text(59); }
  std::string GetENDENTR_LOGRAD_NUMERO() const { return Text(60); }
  std::string GetENDENTR_COMPLEM() const { return Text(61); }
  std::string GetENDENTR_BAIRRO() const { return Text(62); }
  std::int32_t GetENDENTR_CODIGO_CIDADE() const { return FieldAsIntegerOrZero(Fields(63)); }
  std::string GetENDENTR_CEP() const { return Text(64); }
  std::string GetENDENTR_NOME_CIDADE() const { return Text(65); }
  std::string GetENDENTR_UF_CIDADE() const { return Text(66); }
  std::string GetCHAVE_ACESSO() const { return Text(67); }
  std::string GetTRANSP_NOME() const { return Text(68); }
  std::string GetTRANSP_FANTASIA() const { return Text(69); }
  std::string GetTRANSP_CPF() const { return Text(70); }
  std::string GetTRANSP_RG() const { return Text(71); }
  std::string GetTRANSP_LOGRAD_ENDER() const { return Text(72); }
  std::string GetTRANSP_LOGRAD_NUMERO() const { return Text(73); }
  std::string GetTRANSP_BAIRRO() const { return Text(74); }
  std::string GetTRANSP_NOME_CIDADE() const { return Text(75); }
  std::string GetTRANSP_UF_CIDADE() const { return Text(76); }
  std::string GetTRANSP_CEP_CIDADE() const { return Text(77); }
  std::string GetTRANSP_HTTP() const { return Text(78); }
  std::string GetTRANSP_EMAIL() const { return Text(79); }
  std::string GetTRANSP_DDD_FONE() const { return Text(80); }
  std::string GetTRANSP_FONE() const { return Text(81); }
  std::string GetTRANSP_DDD_FAX() const { return Text(82); }
  std::string GetTRANSP_FAX() const { return Text(83); }
  std::string GetTRANSP_DDD_CELULAR() const { return Text(84); }
  std::string GetTRANSP_CELULAR() const { return Text(85); }

 protected:
  void BuildSQL() override;

 private:
  std::string Text(int i) const;
  double Number(int i) const;

  std::int32_t FCODIGO_FATURA = 0;
};

class TOrvQryInvoiceItems : public TOrvDBQueryBase {
 public:
  using TOrvDBQueryBase::TOrvDBQueryBase;

  void SetCODIGO_FATURA(std::int32_t value) { FCODIGO_FATURA = value; }

  std::int32_t GetNUMERO_ITEM() const { return FieldAsIntegerOrZero(Fields(0)); }
  std::string GetCODIGO_PRODUTO() const;
  std::string GetDESCRICAO_PRODUTO() const;
  std::string GetUN_PRODUTO() const;
  double GetQUANTIDADE() const;
  double GetVALOR_UNITARIO() const;
  double GetTOTAL_PRODUTO() const;
  std::string GetCODIGO_NCMSH() const;

 protected:
  void BuildSQL() override;

 private:
  std::int32_t FCODIGO_FATURA = 0;
};

}  // namespace orv
