-- Demo database of the application-server stand-in: a garment warehouse.
-- Column types follow the server database (varchar(n), bit, money, datetime); booleans are
-- 0/1, dates are UTC text. Operators' PASSWORD digests, the documents and the goods of
-- CD_SpList are added by the program (DemoDatabase.cpp).

-- Operators, groups and function rights -------------------------------------------------

create table Users (
  OpID varchar(20) primary key,
  OpName varchar(30),
  PASSWORD varchar(50),
  STATE bit,
  GropID varchar(8000),
  GroupName varchar(8000),
  AllCKIF bit,
  CKDM varchar(8000),
  CKMC varchar(8000),
  DefCKDM varchar(20),
  DefCKMC varchar(50),
  Comment varchar(50)
);

insert into Users (OpID, OpName, STATE, GropID, GroupName, AllCKIF, CKDM, CKMC, DefCKDM, DefCKMC, Comment) values
  ('admin', '系统管理员', null, '''100''', '系统管理员组', 1, null, null, null, null, '管理员账号'),
  ('op1', '张晓明', 0, '''200''', '入库作业组', 0, '''CK01'',''CK02''', '''成品一号仓'',''成品二号仓''', 'CK01', '成品一号仓', '入库文员'),
  ('off1', '李建国', 1, '''200''', '入库作业组', 0, '''CK01''', '''成品一号仓''', 'CK01', '成品一号仓', '已离职，账号停用');

create table SYS_Group (
  GroupID varchar(20) primary key,
  GroupName varchar(50)
);

insert into SYS_Group values
  ('100', '系统管理员组'),
  ('200', '入库作业组'),
  ('300', '出库作业组');

-- Every function of the client's menus and navigator; MKLB is the module kind ("1").
create table SYS_Function (
  FunctionsID varchar(20) primary key,
  FunctionName varchar(50),
  MKLB varchar(10)
);

insert into SYS_Function (FunctionsID, FunctionName, MKLB) values
  ('0010-0010', '系统信息设置', '1'),
  ('0010-0020', '用户设置', '1'),
  ('0010-0030', '用户角色设置', '1'),
  ('0010-0040', '系统参数设置', '1'),
  ('0010-0050', '强制解锁单据工具', '1'),
  ('0020-0010', '颜色设置', '1'),
  ('0020-0020', '尺码设置', '1'),
  ('0020-0030', '国家维护', '1'),
  ('0020-0040', '区域维护', '1'),
  ('0020-0050', '省份维护', '1'),
  ('0020-0060', '区县维护', '1'),
  ('0020-0070', '经销商维护', '1'),
  ('0020-0080', '条码规则设置', '1'),
  ('0020-0090', '手持机设备维护', '1'),
  ('0020-0100', '运单规格维护', '1'),
  ('0030-0010', '商品档案维护', '1'),
  ('0030-0020', '商品大类设置', '1'),
  ('0030-0030', '商品单位设置', '1'),
  ('0030-0040', '属性1设置', '1'),
  ('0030-0050', '属性2设置', '1'),
  ('0030-0060', '属性3设置', '1'),
  ('0030-0070', '属性4设置', '1'),
  ('0030-0080', '属性5设置', '1'),
  ('0030-0090', '属性6设置', '1'),
  ('0030-0100', '属性7设置', '1'),
  ('0030-0110', '属性8设置', '1'),
  ('0040-0010', '仓库维护', '1'),
  ('0040-0020', '库位维护', '1'),
  ('0040-0030', '楼栋维护', '1'),
  ('0040-0040', '楼层维护', '1'),
  ('0040-0050', '货架维护', '1'),
  ('0040-0060', '库位规格维护', '1'),
  ('0040-0070', '库位性质维护', '1'),
  ('0040-0080', '库位规格容量', '1'),
  ('0040-0090', '箱规格设置', '1'),
  ('0040-0100', '箱设置', '1'),
  ('0040-0110', '箱规格容量', '1'),
  ('0040-0120', '批量货架储位设置', '1'),
  ('0050-0020', '入库通知单', '1'),
  ('0050-0040', '入库验收单', '1'),
  ('0050-0050', '入库验收合并单', '1'),
  ('0050-0060', '入库储位分配单', '1'),
  ('0050-0070', '入库商品上架单', '1'),
  ('0050-0080', '商品预分配管理', '1'),
  ('0060-0010', '出库通知单', '1'),
  ('0060-0020', '出库拣货单', '1'),
  ('0060-0030', '出库储位分配单', '1'),
  ('0060-0040', '出库下架单', '1'),
  ('0060-0050', '出库检验单', '1'),
  ('0060-0060', '出库单', '1'),
  ('0070-0010', '退货通知单', '1'),
  ('0070-0020', '退货检验单', '1'),
  ('0070-0030', '退货维修单', '1'),
  ('0070-0040', '退货待上架单', '1'),
  ('0070-0050', '退货单', '1'),
  ('0070-0060', '退货残次品移位单', '1'),
  ('0080-0010', '仓库盘点单', '1'),
  ('0080-0020', '仓库盈亏单', '1'),
  ('0080-0030', '仓库调整单', '1'),
  ('0080-0040', '货品移位单', '1'),
  ('0080-0050', '货品移仓单', '1'),
  ('0080-0060', '库态操作', '1'),
  ('0080-0070', '系统一致性维护', '1'),
  ('0080-0080', '仓库抽盘单', '1'),
  ('9000-0000', '报表分析管理器', '1'),
  ('9200-0000', '经理图表', '1');

create table SYS_GroupRight (
  GroupID varchar(20),
  FunctionsID varchar(20),
  primary key (GroupID, FunctionsID)
);

-- The inbound clerks: the inbound functions only.
insert into SYS_GroupRight (GroupID, FunctionsID)
  select '200', FunctionsID from SYS_Function where FunctionsID like '0050-%';

-- The outbound clerks.
insert into SYS_GroupRight (GroupID, FunctionsID)
  select '300', FunctionsID from SYS_Function
  where FunctionsID like '0060-%' or FunctionsID in ('0030-0010', '0040-0020', '9000-0000');

-- The detail rights each function offers.
create table SYS_FunctionMX (
  FunctionsID varchar(20),
  RightName varchar(20),
  primary key (FunctionsID, RightName)
);

insert into SYS_FunctionMX (FunctionsID, RightName)
  select f.FunctionsID, r.RightName from SYS_Function f
  cross join (select '浏览' as RightName union all select '新增' union all select '修改'
              union all select '删除' union all select '审核' union all select '打印') r;

create table SYS_GroupRightMX (
  GroupID varchar(20),
  FunctionsID varchar(20),
  RightName varchar(20),
  primary key (GroupID, FunctionsID, RightName)
);

-- Clerks browse, add, change and print what they may use; only documents are approved.
insert into SYS_GroupRightMX (GroupID, FunctionsID, RightName)
  select g.GroupID, g.FunctionsID, m.RightName from SYS_GroupRight g
  join SYS_FunctionMX m on m.FunctionsID = g.FunctionsID
  where m.RightName in ('浏览', '新增', '修改', '打印')
     or (m.RightName = '审核' and g.FunctionsID >= '0050');

-- The 29 base tables of the client's cache ---------------------------------------------

create table CD_SYSINFO (
  company nvarchar(100),
  CompanyPhone varchar(50),
  CompanyEmail varchar(100),
  companyAdress nvarchar(200),
  CompanyFax varchar(50),
  CompanyHttp varchar(100),
  CompanyZIP varchar(10),
  CompanyRemark nvarchar(200),
  BillCount int,
  SpProperty1 nvarchar(20),
  SpProperty2 nvarchar(20),
  SpProperty3 nvarchar(20),
  SpProperty4 nvarchar(20),
  SpProperty5 nvarchar(20),
  SpProperty6 nvarchar(20),
  SpProperty7 nvarchar(20),
  SpProperty8 nvarchar(20),
  CompanyRFIDPass varchar(50),
  CompanyRFIDEPCPass varchar(50)
);

-- The RFID passwords are left empty: the demo holds no secret.
insert into CD_SYSINFO values
  ('杭州锦绣服饰有限公司', '0571-86001234', 'service@jinxiu-demo.example', '浙江省杭州市余杭区仓前街道文一西路1500号',
   '0571-86001235', 'http://www.jinxiu-demo.example', '311121', '服装仓储演示数据', 7,
   '季节', '面料', '品牌', '年份', '风格', '性别', '系列', '产地', '', '');

create table CD_JXS (
  JXSDM varchar(20) primary key,
  JXSMC nvarchar(100),
  LinkMan nvarchar(20),
  Phone varchar(50),
  Address nvarchar(200),
  ProvinceDM varchar(10),
  AreaDM varchar(10),
  IsUse bit
);

insert into CD_JXS values
  ('JXS001', '上海徐汇锦绣专卖店', '王芳', '021-64001122', '上海市徐汇区漕溪北路88号', '31', 'HD', 1),
  ('JXS002', '北京朝阳锦绣旗舰店', '刘强', '010-85002233', '北京市朝阳区建国路93号', '11', 'HB', 1),
  ('JXS003', '广州天河锦绣折扣店', '陈静', '020-38003344', '广州市天河区天河路208号', '44', 'HN', 1),
  ('JXS004', '成都锦江锦绣专柜', '赵磊', '028-86004455', '成都市锦江区春熙路19号', '51', 'XN', 0);

create table CD_CK (
  CKDM varchar(20) primary key,
  CKMC nvarchar(50),
  CKAddress nvarchar(200),
  CKManager nvarchar(20),
  Phone varchar(50),
  IsUse bit
);

insert into CD_CK values
  ('CK01', '成品一号仓', '杭州市余杭区仓前物流园A区', '周海', '0571-86001301', 1),
  ('CK02', '成品二号仓', '杭州市余杭区仓前物流园B区', '吴敏', '0571-86001302', 1),
  ('CK03', '退货仓', '杭州市余杭区仓前物流园C区', '郑刚', '0571-86001303', 1),
  ('CK04', '面辅料仓', '杭州市萧山区经济开发区桥南路6号', '孙丽', '0571-86001304', 0);

create table CD_Guige1 (
  Guige1DM varchar(10) primary key,
  Guige1MC nvarchar(20),
  SortNo int
);

insert into CD_Guige1 values
  ('01', '黑色', 1), ('02', '白色', 2), ('03', '藏青', 3), ('04', '浅灰', 4),
  ('05', '酒红', 5), ('06', '卡其', 6), ('07', '军绿', 7), ('08', '天蓝', 8);

create table CD_Guige2 (
  Guige2DM varchar(10) primary key,
  Guige2MC nvarchar(20),
  SortNo int
);

insert into CD_Guige2 values
  ('S', 'S(155/80A)', 1), ('M', 'M(160/84A)', 2), ('L', 'L(165/88A)', 3),
  ('XL', 'XL(170/92A)', 4), ('XXL', 'XXL(175/96A)', 5), ('XXXL', 'XXXL(180/100A)', 6);

create table CD_SPType (
  SPTypeDM varchar(10) primary key,
  SPTypeMC nvarchar(30)
);

insert into CD_SPType values
  ('01', 'T恤'), ('02', '衬衫'), ('03', '卫衣'), ('04', '针织衫'),
  ('05', '牛仔裤'), ('06', '休闲裤'), ('07', '连衣裙'), ('08', '外套');

-- Goods by style, colour and size; the rows are generated.
create table CD_SpList (
  SPDM varchar(30) primary key,
  KH varchar(20),
  SPMC nvarchar(60),
  Guige1DM varchar(10),
  Guige1MC nvarchar(20),
  Guige2DM varchar(10),
  Guige2MC nvarchar(20),
  SPTypeDM varchar(10),
  DW nvarchar(10),
  BarCode varchar(30),
  Price money,
  SpProperty1 varchar(10),
  SpProperty2 varchar(10),
  SpProperty3 varchar(10),
  SpProperty4 varchar(10),
  SpProperty5 varchar(10),
  SpProperty6 varchar(10),
  SpProperty7 varchar(10),
  SpProperty8 varchar(10),
  IsUse bit,
  CreateDate datetime
);

create table CD_SpProperty1 (PropertyDM varchar(10) primary key, PropertyMC nvarchar(30));
insert into CD_SpProperty1 values ('1', '春季'), ('2', '夏季'), ('3', '秋季'), ('4', '冬季');

create table CD_SpProperty2 (PropertyDM varchar(10) primary key, PropertyMC nvarchar(30));
insert into CD_SpProperty2 values ('1', '纯棉'), ('2', '亚麻'), ('3', '真丝'), ('4', '涤纶'), ('5', '羊毛');

create table CD_SpProperty3 (PropertyDM varchar(10) primary key, PropertyMC nvarchar(30));
insert into CD_SpProperty3 values ('1', '锦绣'), ('2', '锦绣童装'), ('3', '锦绣运动');

create table CD_SpProperty4 (PropertyDM varchar(10) primary key, PropertyMC nvarchar(30));
insert into CD_SpProperty4 values ('2023', '2023年'), ('2024', '2024年'), ('2025', '2025年');

create table CD_SpProperty5 (PropertyDM varchar(10) primary key, PropertyMC nvarchar(30));
insert into CD_SpProperty5 values ('1', '休闲'), ('2', '商务'), ('3', '运动'), ('4', '复古');

create table CD_SpProperty6 (PropertyDM varchar(10) primary key, PropertyMC nvarchar(30));
insert into CD_SpProperty6 values ('1', '男款'), ('2', '女款'), ('3', '中性');

create table CD_SpProperty7 (PropertyDM varchar(10) primary key, PropertyMC nvarchar(30));
insert into CD_SpProperty7 values ('1', '都市系列'), ('2', '户外系列'), ('3', '基础系列');

create table CD_SpProperty8 (PropertyDM varchar(10) primary key, PropertyMC nvarchar(30));
insert into CD_SpProperty8 values ('1', '浙江杭州'), ('2', '广东东莞'), ('3', '江苏苏州');

create table CD_COUNTRY (
  CountryDM varchar(10) primary key,
  CountryMC nvarchar(50)
);

insert into CD_COUNTRY values ('CN', '中国'), ('JP', '日本'), ('KR', '韩国'), ('IT', '意大利');

create table CD_AREA (
  AreaDM varchar(10) primary key,
  AreaMC nvarchar(30),
  CountryDM varchar(10)
);

insert into CD_AREA values
  ('HD', '华东区', 'CN'), ('HB', '华北区', 'CN'), ('HN', '华南区', 'CN'), ('XN', '西南区', 'CN');

create table CD_PROVINCE (
  ProvinceDM varchar(10) primary key,
  ProvinceMC nvarchar(30),
  AreaDM varchar(10)
);

insert into CD_PROVINCE values
  ('11', '北京市', 'HB'), ('31', '上海市', 'HD'), ('33', '浙江省', 'HD'),
  ('44', '广东省', 'HN'), ('51', '四川省', 'XN');

create table CD_COUNTY (
  CountyDM varchar(10) primary key,
  CountyMC nvarchar(30),
  ProvinceDM varchar(10)
);

insert into CD_COUNTY values
  ('330110', '余杭区', '33'), ('330109', '萧山区', '33'), ('310104', '徐汇区', '31'),
  ('110105', '朝阳区', '11'), ('440106', '天河区', '44'), ('510104', '锦江区', '51');

create table CD_KWGG (
  KWGGDM varchar(10) primary key,
  KWGGMC nvarchar(30),
  Length float,
  Width float,
  Height float,
  MaxQty int
);

insert into CD_KWGG values
  ('G01', '标准货位', 1.2, 1.0, 1.5, 200),
  ('G02', '小件货位', 0.6, 0.5, 0.4, 60),
  ('G03', '挂装货位', 1.5, 0.6, 1.8, 120);

create table CD_KWXZ (
  KWXZDM varchar(10) primary key,
  KWXZMC nvarchar(30)
);

insert into CD_KWXZ values ('01', '存储区'), ('02', '拣货区'), ('03', '退货区'), ('04', '残次品区');

create table CD_BOXGG (
  BOXGGDM varchar(10) primary key,
  BOXGGMC nvarchar(30),
  Length float,
  Width float,
  Height float,
  MaxQty int
);

insert into CD_BOXGG values
  ('B01', '大号纸箱', 0.6, 0.4, 0.4, 50),
  ('B02', '中号纸箱', 0.5, 0.35, 0.3, 30),
  ('B03', '小号纸箱', 0.35, 0.25, 0.2, 12);

create table CD_BUILD (
  BuildDM varchar(10) primary key,
  BuildMC nvarchar(30),
  CKDM varchar(20)
);

insert into CD_BUILD values
  ('A', 'A栋', 'CK01'), ('B', 'B栋', 'CK02'), ('C', 'C栋', 'CK03');

create table CD_FLOOR (
  FloorDM varchar(10) primary key,
  FloorMC nvarchar(30),
  BuildDM varchar(10)
);

insert into CD_FLOOR values
  ('A1', 'A栋一层', 'A'), ('A2', 'A栋二层', 'A'), ('B1', 'B栋一层', 'B'), ('C1', 'C栋一层', 'C');

create table CD_KWKTINFO (
  KTDM varchar(10) primary key,
  KTMC nvarchar(30),
  CanIn bit,
  CanOut bit
);

insert into CD_KWKTINFO values
  ('0', '空闲', 1, 0), ('1', '占用', 1, 1), ('2', '锁定', 0, 0), ('3', '冻结', 0, 1);

create table CD_BarCode (
  RuleDM varchar(10) primary key,
  RuleMC nvarchar(30),
  Prefix varchar(10),
  CodeLength int,
  IsDefault bit
);

insert into CD_BarCode values
  ('01', 'EAN-13商品条码', '69', 13, 1),
  ('02', '箱码', 'BX', 12, 0),
  ('03', '库位码', 'KW', 10, 0);

-- Couriers: none in the demo, so that one table of the cache comes back empty.
create table CD_KDInfo (
  KDDM varchar(10) primary key,
  KDMC nvarchar(50),
  Phone varchar(50),
  IsUse bit
);

create table CD_DEVICE (
  DeviceDM varchar(20) primary key,
  DeviceMC nvarchar(50),
  IPAddress varchar(20),
  MACAddress varchar(20),
  CKDM varchar(20),
  IsUse bit,
  LastLogin datetime
);

insert into CD_DEVICE values
  ('PDA01', '一号仓手持机1', '192.168.10.101', '00:1A:2B:3C:4D:01', 'CK01', 1, '2024-05-06 08:12:00'),
  ('PDA02', '一号仓手持机2', '192.168.10.102', '00:1A:2B:3C:4D:02', 'CK01', 1, '2024-05-06 08:15:30'),
  ('PDA03', '二号仓手持机1', '192.168.10.103', '00:1A:2B:3C:4D:03', 'CK02', 0, null);

create table CD_LadingGG (
  LadingGGDM varchar(10) primary key,
  LadingGGMC nvarchar(30),
  Length float,
  Width float,
  MaxWeight float
);

insert into CD_LadingGG values
  ('L01', '标准快递面单', 0.1, 0.18, 30),
  ('L02', '大件物流面单', 0.15, 0.2, 500);

-- Tables of the demo's module forms ----------------------------------------------------
-- Every table keeps its key in the first column: the base-data forms change and delete rows
-- by it.

create table SYS_Param (
  ParamDM varchar(20) primary key,
  ParamMC nvarchar(50),
  ParamValue nvarchar(100),
  Remark nvarchar(100)
);

insert into SYS_Param values
  ('BillLockMinutes', '单据锁定时长（分钟）', '30', '超时后其他用户可强制解锁'),
  ('AutoAssignKW', '入库自动分配储位', '1', '1 = 自动，0 = 人工'),
  ('PickByBatch', '出库按波次拣货', '1', ''),
  ('StockCheckBlind', '盘点时隐藏账面数量', '0', '');

-- Documents an operator holds open; deleting the row unlocks the document. LockTime is the
-- database's time it was taken or renewed; SessionID the shell session holding it, so that
-- the same operator in another shell finds it held too.
create table SYS_BillLock (
  BillNo varchar(30) primary key,
  BillTypeMC nvarchar(30),
  OpID varchar(20),
  OpName nvarchar(30),
  LockTime datetime,
  SessionID varchar(40)
);

insert into SYS_BillLock values
  ('RKN20240506001', '入库通知单', 'op1', '张晓明', '2024-05-06 09:20:00', null),
  ('CKN20240507002', '出库通知单', 'admin', '系统管理员', '2024-05-07 14:05:00', null);

create table CD_DW (
  DWDM varchar(10) primary key,
  DWMC nvarchar(10)
);

insert into CD_DW values ('01', '件'), ('02', '套'), ('03', '条'), ('04', '双'), ('05', '箱');

-- Storage locations: warehouse, floor, size class (规格), kind and state (CD_KWKTINFO).
create table CD_KW (
  KWDM varchar(20) primary key,
  KWMC nvarchar(30),
  CKDM varchar(20),
  FloorDM varchar(10),
  KWGGDM varchar(10),
  KWXZDM varchar(10),
  KTDM varchar(10),
  IsUse bit
);

insert into CD_KW values
  ('A1-01-01', 'A栋一层01排01位', 'CK01', 'A1', 'G01', '01', '1', 1),
  ('A1-01-02', 'A栋一层01排02位', 'CK01', 'A1', 'G01', '01', '1', 1),
  ('A1-02-01', 'A栋一层02排01位', 'CK01', 'A1', 'G03', '02', '0', 1),
  ('A2-01-01', 'A栋二层01排01位', 'CK01', 'A2', 'G02', '02', '2', 1),
  ('B1-01-01', 'B栋一层01排01位', 'CK02', 'B1', 'G01', '01', '1', 1),
  ('B1-01-02', 'B栋一层01排02位', 'CK02', 'B1', 'G01', '01', '0', 1),
  ('C1-01-01', 'C栋一层01排01位', 'CK03', 'C1', 'G01', '03', '1', 1),
  ('C1-09-01', 'C栋一层09排01位', 'CK03', 'C1', 'G02', '04', '3', 0);

create table CD_SHELF (
  ShelfDM varchar(10) primary key,
  ShelfMC nvarchar(30),
  CKDM varchar(20),
  FloorDM varchar(10),
  Layers int,
  Columns int
);

insert into CD_SHELF values
  ('A1-01', 'A栋一层01排货架', 'CK01', 'A1', 4, 10),
  ('A1-02', 'A栋一层02排挂装架', 'CK01', 'A1', 2, 8),
  ('B1-01', 'B栋一层01排货架', 'CK02', 'B1', 4, 12);

-- Locations laid out over a range of a shelf's layers and columns at once.
create table CD_ShelfKWSet (
  SetDM varchar(10) primary key,
  ShelfDM varchar(10),
  LayerFrom int,
  LayerTo int,
  ColumnFrom int,
  ColumnTo int,
  KWGGDM varchar(10),
  KWXZDM varchar(10)
);

insert into CD_ShelfKWSet values
  ('S001', 'A1-01', 1, 2, 1, 10, 'G01', '02'),
  ('S002', 'A1-01', 3, 4, 1, 10, 'G01', '01'),
  ('S003', 'B1-01', 1, 4, 1, 12, 'G01', '01');

-- How many pieces of a goods category a location or box size class (规格) holds.
create table CD_KWGGDLMX (
  MXID varchar(10) primary key,
  KWGGDM varchar(10),
  SPTypeDM varchar(10),
  MaxQty int
);

insert into CD_KWGGDLMX values
  ('1', 'G01', '01', 300), ('2', 'G01', '05', 120), ('3', 'G02', '01', 80), ('4', 'G03', '07', 60);

create table CD_BOX (
  BoxDM varchar(20) primary key,
  BOXGGDM varchar(10),
  CKDM varchar(20),
  KWDM varchar(20),
  IsUse bit
);

insert into CD_BOX values
  ('BX0000000001', 'B01', 'CK01', 'A1-01-01', 1),
  ('BX0000000002', 'B02', 'CK01', 'A1-01-02', 1),
  ('BX0000000003', 'B03', 'CK02', 'B1-01-01', 0);

create table CD_BoxGGDLMX (
  MXID varchar(10) primary key,
  BOXGGDM varchar(10),
  SPTypeDM varchar(10),
  MaxQty int
);

insert into CD_BoxGGDLMX values
  ('1', 'B01', '01', 50), ('2', 'B01', '03', 20), ('3', 'B02', '02', 30), ('4', 'B03', '01', 12);

-- Stock by warehouse, location and goods. It changes only by posting an approved document
-- (WMS_BillEffect below); the check keeps it from going negative, whoever writes. LastChange
-- is the last posting's change: an insert that finds the row adds it, so that the check
-- applies to the sum, and rows are never deleted, so that a posting finds the row it saw.
create table WMS_Stock (
  CKDM varchar(20) not null,
  KWDM varchar(20) not null,
  SPDM varchar(30) not null,
  SPMC nvarchar(60),
  Guige1MC nvarchar(20),
  Guige2MC nvarchar(20),
  Qty int not null check (Qty >= 0),
  LastChange int,
  primary key (CKDM, KWDM, SPDM)
);

-- Documents: one header per document, its lines in WMS_BillDetail. BillType tells the form
-- that lists it. FromSign is what an approved line does at its warehouse and location
-- (KWDM), ToSign at the target (ToCKDM, else the same warehouse, and ToKWDM).
create table WMS_BillType (
  BillType varchar(10) primary key,
  BillTypeMC nvarchar(30),
  FromSign int not null,
  ToSign int not null
);

insert into WMS_BillType values
  ('RKN', '入库通知单', 0, 0), ('RKYS', '入库验收单', 0, 0), ('RKHB', '入库验收合并单', 0, 0),
  ('RKFP', '入库储位分配单', 0, 0), ('RKSJ', '入库商品上架单', 1, 0), ('RKYF', '商品预分配', 0, 0),
  ('CKN', '出库通知单', 0, 0), ('CKJH', '出库拣货单', 0, 0), ('CKFP', '出库储位分配单', 0, 0),
  ('CKXJ', '出库下架单', 0, 0), ('CKJY', '出库检验单', 0, 0), ('CKD', '出库单', -1, 0),
  ('THN', '退货通知单', 0, 0), ('THWX', '退货维修单', 0, 0), ('THJY', '退货检验单', 0, 0),
  ('THD', '退货单', 1, 0), ('THSJ', '退货待上架单', 0, 0), ('THCC', '退货残次品移位单', -1, 1),
  ('PD', '仓库盘点单', 0, 0), ('CP', '仓库抽盘单', 0, 0), ('YK', '仓库盈亏单', 1, 0),
  ('TZ', '仓库调整单', 1, 0), ('YW', '货品移位单', -1, 1), ('YC', '货品移仓单', -1, 1);

-- State is 新建, 已审核 or 已作废. SaveKey is written by every change of the document with a
-- new value of the writer's, so that a later statement of the same batch can tell whether
-- that change took place (see WMS_Guard).
create table WMS_BillHead (
  BillNo varchar(30) primary key,
  BillType varchar(10) not null,
  BillDate datetime,
  CKDM varchar(20),
  CKMC nvarchar(50),
  ToCKDM varchar(20),
  ToCKMC nvarchar(50),
  JXSDM varchar(20),
  JXSMC nvarchar(50),
  SourceBillNo varchar(30),
  State nvarchar(10) not null,
  OpID varchar(20),
  OpName nvarchar(30),
  ApproveOpID varchar(20),
  ApproveOpName nvarchar(30),
  ApproveTime datetime,
  Remark nvarchar(100),
  SaveKey varchar(40)
);
create index WMS_BillHead_SaveKey on WMS_BillHead (SaveKey);
create index WMS_BillHead_Source on WMS_BillHead (SourceBillNo);
create index WMS_BillHead_Date on WMS_BillHead (BillType, BillDate);

create table WMS_BillDetail (
  BillNo varchar(30) not null,
  RowNo int not null,
  SPDM varchar(30),
  SPMC nvarchar(60),
  Guige1MC nvarchar(20),
  Guige2MC nvarchar(20),
  KWDM varchar(20),
  ToKWDM varchar(20),
  Qty int not null,
  primary key (BillNo, RowNo)
);

-- The last number given per kind and day (BillNo is the prefix and NNN).
create table WMS_BillNumber (
  Prefix varchar(20) primary key,
  LastNo int not null
);

-- A batch of statements cannot branch: it inserts the result of its checks here, and a null
-- (a check failed) aborts the whole batch. Every batch deletes its row again.
create table WMS_Guard (
  Ok int not null
);

-- What each line of a document does to stock once approved, one row per place it changes.
create view WMS_BillEffect as
  select h.BillNo, h.CKDM, d.KWDM, d.SPDM, d.SPMC, d.Guige1MC, d.Guige2MC, t.FromSign * d.Qty as Qty
  from WMS_BillDetail d join WMS_BillHead h on h.BillNo = d.BillNo
  join WMS_BillType t on t.BillType = h.BillType where t.FromSign <> 0
  union all
  select h.BillNo, coalesce(h.ToCKDM, h.CKDM), d.ToKWDM, d.SPDM, d.SPMC, d.Guige1MC, d.Guige2MC,
    t.ToSign * d.Qty
  from WMS_BillDetail d join WMS_BillHead h on h.BillNo = d.BillNo
  join WMS_BillType t on t.BillType = h.BillType where t.ToSign <> 0;

-- The stock the approved documents give.
create view WMS_StockExpected as
  select e.CKDM, e.KWDM, e.SPDM, max(e.SPMC) as SPMC, max(e.Guige1MC) as Guige1MC,
    max(e.Guige2MC) as Guige2MC, sum(e.Qty) as Qty
  from WMS_BillEffect e join WMS_BillHead h on h.BillNo = e.BillNo
  where h.State = '已审核' group by e.CKDM, e.KWDM, e.SPDM;

-- The documents and the stock are added by the program (DemoDatabase.cpp): their dates
-- follow the day the database is created, and the stock is what the approved ones give.

-- Reports of the report manager: each a read-only statement with Chinese column names. A
-- report may take parameters (ReportParams: name:kind:caption, separated by ";", kinds from,
-- to, warehouse, goods): the form asks for them and the server binds them to the :name of
-- the statement.
create table WMS_Report (
  ReportDM varchar(10) primary key,
  ReportMC nvarchar(50),
  Remark nvarchar(100),
  ReportSQL varchar(2000),
  ReportParams varchar(500)
);

insert into WMS_Report values
  ('R01', '仓库库存汇总表', '各仓库的库位数与库存数量',
   'select c.CKDM as "仓库代码", c.CKMC as "仓库名称", count(s.SPDM) as "库存记录数", sum(s.Qty) as "库存数量" from CD_CK c left join WMS_Stock s on s.CKDM = c.CKDM group by c.CKDM, c.CKMC order by c.CKDM', null),
  ('R02', '库位库存明细表', '每个库位上的商品与数量',
   'select s.CKDM as "仓库代码", s.KWDM as "库位", s.SPDM as "商品编码", s.SPMC as "商品名称", s.Guige1MC as "颜色", s.Guige2MC as "尺码", s.Qty as "数量" from WMS_Stock s order by s.CKDM, s.KWDM, s.SPDM', null),
  ('R03', '单据汇总表', '各类单据的张数与商品数量',
   'select t.BillTypeMC as "单据类型", count(distinct h.BillNo) as "单据张数", sum(d.Qty) as "商品数量" from WMS_BillType t join WMS_BillHead h on h.BillType = t.BillType join WMS_BillDetail d on d.BillNo = h.BillNo group by t.BillType, t.BillTypeMC order by t.BillType', null),
  ('R04', '经销商名录', '经销商及联系方式',
   'select JXSDM as "经销商代码", JXSMC as "经销商名称", LinkMan as "联系人", Phone as "电话", Address as "地址" from CD_JXS order by JXSDM', null),
  ('R05', '单据明细查询', '一段日期内某仓库、某商品的单据明细',
   'select h.BillNo as "单据编号", h.BillDate as "单据日期", h.CKDM as "仓库代码", d.SPDM as "商品编码", d.SPMC as "商品名称", d.KWDM as "库位", d.Qty as "数量" from WMS_BillHead h join WMS_BillDetail d on d.BillNo = h.BillNo where h.BillDate >= :BeginDate and h.BillDate < :EndDate and (:CKDM = '''' or h.CKDM = :CKDM) and d.SPDM like :SPDM order by h.BillDate, h.BillNo, d.RowNo',
   'BeginDate:from:开始日期;EndDate:to:结束日期;CKDM:warehouse:仓库;SPDM:goods:商品编码');
