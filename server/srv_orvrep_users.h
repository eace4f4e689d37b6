#pragma once
// The sales representatives' app's reads of its user's branches, payment
// terms and charge types, the full charge-type and payment-term lists, and
// the receivables still open. Each class is bound per session; its filters
// hold until changed or reset (Default). Methods that name a user act for the
// session's user, whatever number the caller gives.
#include <cstdint>
#include <string>

#include "cmm_types.h"
#include "remote_class.h"
#include "srv_orvrep_base.h"

namespace orv {

// TOrvIntervData (a due-date interval; either bound 0 means no interval)
// travels as a JSON object {"DataInicial": days, "DataFinal": days}.

class TOrvSrvDbaOrvAdmUsuariosFiliais : public TOrvSrvDbaOrvRepBase {
 public:
  static const remote::ClassInfo& RemoteClass();
  void Default() override;
  void SetCodigoFilial(std::int32_t Value) { FCodigoFilial = Value; }
  remote::TableStream GetFiliais(std::int32_t ACodigoUsuario);
  remote::TableStream GetLogosFiliais(std::int32_t ACodigoUsuario);

 private:
  std::int32_t FCodigoFilial = 0;
};

class TOrvSrvDbaOrvAdmUsuariosCondPgto : public TOrvSrvDbaOrvRepBase {
 public:
  static const remote::ClassInfo& RemoteClass();
  void Default() override;
  void SetCondPgto(std::int32_t Value) { FCondPgto = Value; }
  remote::TableStream GetCondPgtos(std::int32_t ACodigoUsuario);

 private:
  std::int32_t FCondPgto = 0;
};

class TOrvSrvDbaOrvAdmUsuariosTiposCobranca : public TOrvSrvDbaOrvRepBase {
 public:
  static const remote::ClassInfo& RemoteClass();
  void Default() override;
  // Upper-cased, trimmed, at most 3 characters.
  void SetTipoCobranca(const std::string& Value);
  remote::TableStream GetTiposCobrancas(std::int32_t ACodigoUsuario);

 private:
  std::string FTipoCobranca;
};

class TOrvSrvDbaOrvAdmTiposCobrancas : public TOrvSrvDbaOrvRepBase {
 public:
  static const remote::ClassInfo& RemoteClass();
  remote::TableStream GetTiposCobrancas();
};

class TOrvSrvDbaOrvAdmCondicoesPagamentos : public TOrvSrvDbaOrvRepBase {
 public:
  static const remote::ClassInfo& RemoteClass();
  void Default() override;
  void SetCondPgto(std::int32_t Value) { FCondPgto = Value; }
  remote::TableStream GetCondicoesPagamentos();

 private:
  std::int32_t FCondPgto = 0;
};

class TOrvSrvDbaOrvAdmReceberPendentes : public TOrvSrvDbaOrvRepBase {
 public:
  static const remote::ClassInfo& RemoteClass();
  void Default() override;
  void SetVencimento(const TOrvIntervData& Value) { FVencimento = Value; }
  void SetPessoa(const std::string& ATipo, std::int32_t ACodigo);
  // A comma list of charge types; each item becomes a quoted literal.
  void SetListTipoCobranca(const std::string& Value);
  remote::TableStream GetReceberDados();
  remote::TableStream GetReceberTitulos();
  // A user who may not see other salesmen's customers sees those of the
  // salesman the session logged in as, whatever ACodigoVendedor says.
  remote::TableStream GetReceberVencidos(std::int32_t ACodigoVendedor);

  const std::string& ListTipoCobranca() const { return FListTipoCobranca; }

 private:
  std::string BuildReceberFilter();

  TOrvIntervData FVencimento;
  std::string FTipoPessoa;
  std::int32_t FCodigoPessoa = 0;
  std::string FListTipoCobranca;
};

}  // namespace orv

namespace orv::remote {

template <>
struct ValueTraits<TOrvIntervData> {
  static constexpr Kind kind = Kind::JsonObject;
  static TOrvIntervData From(Value& v);
};

}  // namespace orv::remote
