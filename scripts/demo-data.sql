-- Sample database for scripts/demo: a small shop.
CREATE DATABASE IF NOT EXISTS demo_shop CHARACTER SET utf8mb4;
USE demo_shop;

CREATE TABLE customers (
  id INT PRIMARY KEY,
  name VARCHAR(60) NOT NULL,
  city VARCHAR(40) NULL,
  email VARCHAR(80) NULL,
  joined DATE NOT NULL
);
INSERT INTO customers
SELECT seq,
       CONCAT(ELT(1 + seq % 8, 'Ann', 'Björn', 'Chloé', 'Dmitri', 'Eszter', 'François', 'Günther', 'Zoë'),
              ' ', ELT(1 + (seq DIV 8) % 6, 'Smith', 'Ølstad', 'Núñez', 'Kowalski', 'Østergård', 'Dubois')),
       IF(seq % 9 = 0, NULL, ELT(1 + seq % 5, 'Zürich', 'Malmö', 'Kraków', 'São Paulo', 'Reykjavík')),
       IF(seq % 4 = 0, NULL, CONCAT('customer', seq, '@example.com')),
       '2015-01-01' + INTERVAL (seq * 3) DAY
FROM seq_1_to_3000;

CREATE TABLE products (
  sku VARCHAR(12) PRIMARY KEY,
  title VARCHAR(80) NOT NULL,
  price DECIMAL(8,2) NOT NULL,
  weight_kg DOUBLE NULL
);
INSERT INTO products VALUES
  ('P-100', 'Coffee beans, dark roast', 12.50, 1.0),
  ('P-101', 'Tea "Earl Grey"', 6.95, 0.25),
  ('P-102', 'Mug', 8.00, NULL),
  ('P-103', 'Kettle, 1.7 l', 39.90, 1.2),
  ('P-104', 'Gift card', 25.00, NULL);

CREATE TABLE orders (
  id INT PRIMARY KEY,
  customer_id INT NOT NULL,
  sku VARCHAR(12) NOT NULL,
  quantity INT NOT NULL,
  ordered_at DATETIME NOT NULL,
  note VARCHAR(100) NULL
);
INSERT INTO orders
SELECT seq, 1 + (seq * 7) % 3000, ELT(1 + seq % 5, 'P-100', 'P-101', 'P-102', 'P-103', 'P-104'),
       1 + seq % 4, '2023-01-01 08:00:00' + INTERVAL (seq * 97) MINUTE,
       IF(seq % 13 = 0, 'Leave at the door, please', NULL)
FROM seq_1_to_12000;

CREATE TABLE returns_pending (id INT PRIMARY KEY, order_id INT, reason VARCHAR(100));
