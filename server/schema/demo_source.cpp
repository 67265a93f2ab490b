/*
 * Supplies the demo generator's clock, date formatting and fixed word lists. Times follow a
 * wall-clock convention: localNow stores local time as if it were UTC, and format renders it with
 * gmtime, so no time-zone shift is ever applied. Each list is a function-local static built on
 * first use and returned by reference.
 */
#include "demo_source.h"

#include <ctime>

namespace qm::schema::demo_source {

namespace {

// Both patterns in use produce at most 19 characters, which fits the 32-byte buffer.
std::string format(Seconds t, const char *pattern) {
    std::time_t raw = static_cast<std::time_t>(t);
    std::tm tm{};
    gmtime_r(&raw, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, pattern, &tm);
    return buf;
}

} // namespace

// Wall-clock seconds: the local date and time counted as if they were UTC,
// so that plain arithmetic and gmtime give local calendar dates.
Seconds localNow() {
    // timegm reads the local fields as UTC. For example, 09:30 local time comes back as 09:30 UTC
    // of the same date, so dividing by a day and multiplying back yields local midnight.
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    return static_cast<Seconds>(timegm(&tm));
}

std::string dateText(Seconds t) { return format(t, "%Y-%m-%d"); }
std::string dateTimeText(Seconds t) { return format(t, "%Y-%m-%d %H:%M:%S"); }

// Province, city and area code for 27 cities. The area code starts the contact phone numbers.
const std::vector<City> &cities() {
    static const std::vector<City> list = {
        {"北京", "北京", "010"},   {"上海", "上海", "021"},   {"天津", "天津", "022"},
        {"重庆", "重庆", "023"},   {"广东", "广州", "020"},   {"广东", "深圳", "0755"},
        {"广东", "东莞", "0769"},  {"浙江", "杭州", "0571"},  {"浙江", "宁波", "0574"},
        {"江苏", "南京", "025"},   {"江苏", "苏州", "0512"},  {"江苏", "无锡", "0510"},
        {"四川", "成都", "028"},   {"湖北", "武汉", "027"},   {"陕西", "西安", "029"},
        {"湖南", "长沙", "0731"},  {"河南", "郑州", "0371"},  {"山东", "济南", "0531"},
        {"山东", "青岛", "0532"},  {"福建", "厦门", "0592"},  {"福建", "福州", "0591"},
        {"安徽", "合肥", "0551"},  {"辽宁", "沈阳", "024"},   {"辽宁", "大连", "0411"},
        {"河北", "石家庄", "0311"}, {"云南", "昆明", "0871"}, {"江西", "南昌", "0791"},
    };
    return list;
}

// Fifty words; with the cities and industries they fix the number of distinct company names.
const std::vector<std::string_view> &brandWords() {
    static const std::vector<std::string_view> list = {
        "华鑫", "瑞丰", "恒通", "金桥", "宏达", "永昌", "天成", "信诚", "博远", "中科",
        "东方", "新纪元", "盛世", "鼎力", "凯旋", "百川", "嘉禾", "海纳", "安泰", "同创",
        "华信", "远景", "华盛", "美达", "康泰", "利民", "卓越", "志成", "普惠", "润通",
        "立信", "德胜", "广源", "新锐", "鸿运", "明辉", "顺达", "星辰", "汇通", "久安",
        "创维", "通达", "优品", "万家", "晨光", "蓝海", "青松", "金石", "宇航", "和泰",
    };
    return list;
}

// Sixteen entries: the word goes into the company name, and the second field fills the Trade
// column.
const std::vector<Industry> &industries() {
    static const std::vector<Industry> list = {
        {"科技", "信息技术"},     {"软件", "信息技术"},       {"电子", "制造业"},
        {"机械", "制造业"},       {"精密制造", "制造业"},     {"贸易", "批发零售"},
        {"商贸", "批发零售"},     {"建设工程", "建筑工程"},   {"装饰工程", "建筑工程"},
        {"教育咨询", "教育培训"}, {"医疗器械", "医疗卫生"},   {"物流", "物流运输"},
        {"供应链", "物流运输"},   {"置业", "房地产"},         {"餐饮管理", "餐饮酒店"},
        {"保险代理", "金融保险"},
    };
    return list;
}

// Together with givenNames, builds the contact names and the names in log and SMS rows.
const std::vector<std::string_view> &surnames() {
    static const std::vector<std::string_view> list = {
        "王", "李", "张", "刘", "陈", "杨", "黄", "赵", "吴", "周", "徐", "孙", "马", "朱",
        "胡", "郭", "何", "高", "林", "罗", "郑", "梁", "谢", "宋", "唐", "许", "韩", "冯",
        "邓", "曹", "彭", "曾", "肖", "田", "董", "袁", "潘", "于", "蒋", "蔡", "余", "杜",
    };
    return list;
}

const std::vector<std::string_view> &givenNames() {
    static const std::vector<std::string_view> list = {
        "伟", "芳", "娜", "秀英", "敏", "静", "丽", "强", "磊", "军", "洋", "勇", "艳",
        "杰", "娟", "涛", "明", "超", "秀兰", "霞", "平", "刚", "桂英", "建华", "晓东",
        "海燕", "志强", "文博", "雪梅", "国平", "子涵", "浩然", "佳怡", "宇轩", "欣怡",
        "俊杰", "婷婷", "建国", "红梅", "晨", "鹏", "飞", "琳", "倩", "斌", "凯", "玲",
    };
    return list;
}

const std::vector<std::string_view> &duties() {
    static const std::vector<std::string_view> list = {
        "总经理", "副总经理", "采购经理", "技术总监", "财务经理", "行政主管",
        "销售经理", "项目经理", "办公室主任", "采购专员",
    };
    return list;
}

// Drawn for each follow-up's text.
const std::vector<std::string_view> &followUpTexts() {
    static const std::vector<std::string_view> list = {
        "初次联系，介绍公司产品，客户有一定兴趣",
        "发送产品资料和报价单，等待客户反馈",
        "客户询问试用方案，约定下周演示",
        "上门演示系统功能，客户提出定制需求",
        "沟通合同条款，客户需内部审批",
        "客户反馈价格偏高，申请折扣中",
        "确认签约意向，准备合同",
        "回访使用情况，客户满意",
        "催收尾款，客户承诺月底付款",
        "客户暂无预算，三个月后再联系",
        "节日问候，维护关系",
        "客户推荐了新的合作伙伴",
    };
    return list;
}

} // namespace qm::schema::demo_source
