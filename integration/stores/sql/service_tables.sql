-- The service's own tables, which the ERP's programs neither read nor write.
--
-- ORV_PRODUTOS_ENVIADOS: what each platform that is sent the products changed
-- (ROI Commerce, Marknet) took of each product: the change stamp it was sent
-- (PRODUTO.EXPORTA, else CADASTRO, as read) and when. A product whose stamp
-- is still the one on record is not sent again.
-- ORV_PRODUTOS_PASSAGEM: where the pass over a settings row's changed
-- products stands: the stamp it selects from (DESDE), the stamp the sweep
-- under way ends with (ATE) and the product the next pass goes on after
-- (APOS_ALTERADO, APOS_PRODUTO).
create table ORV_PRODUTOS_ENVIADOS (
  FILIAL integer not null,
  ENVIRONMENT integer not null,
  PRODUTO varchar(50) not null,
  ALTERADO timestamp not null,
  ENVIADO timestamp,
  primary key (FILIAL, ENVIRONMENT, PRODUTO)
);
create table ORV_PRODUTOS_PASSAGEM (
  FILIAL integer not null,
  ENVIRONMENT integer not null,
  DESDE timestamp,
  ATE timestamp,
  APOS_ALTERADO timestamp,
  APOS_PRODUTO varchar(50),
  primary key (FILIAL, ENVIRONMENT)
);
