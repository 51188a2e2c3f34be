#pragma once

#include <QString>

// The session record, in the order module libraries rely on. Module forms receive a copy.
struct TSYSINFO {
    QString OpID;
    QString OpName;
    bool IsAdmin = false;
    QString DefCKDM;
    QString DefCKMC;
    bool AllCKIF = false;
    QString CKDM;
    QString company;
    QString CompanyPhone;
    QString CompanyEmail;
    QString companyAdress;
    QString CompanyFax;
    QString CompanyHttp;
    QString CompanyZIP;
    QString CompanyRemark;
    QString BillCount;
    QString SpProperty1;
    QString SpProperty2;
    QString SpProperty3;
    QString SpProperty4;
    QString SpProperty5;
    QString SpProperty6;
    QString SpProperty7;
    QString SpProperty8;
    QString CompanyRFIDPass;
    QString CompanyRFIDEPCPass;
    QString IsRFID;
};
